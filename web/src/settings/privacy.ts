// How the application protects the account, as the settings panel states it.
export const PRIVACY_STATEMENTS: readonly string[] = [
  "Ao entrar, este Mac recebe uma conexão exclusiva. Sua senha e os dados do navegador não são copiados para o aplicativo.",
  "O Tavra Bot respeita as permissões da sua conta e de cada serviço que você decidir conectar.",
  "Uma ação externa relevante, irreversível ou ambígua exige confirmação contextual antes de ser executada. Consultas e leituras não recebem confirmação redundante.",
  "Arquivos e áudios só são enviados quando você confirma. O aplicativo não lê seu disco nem grava em segundo plano.",
  "O microfone só é usado quando você clica em Gravar áudio; parar, descartar ou fechar encerra imediatamente o acesso.",
  "Rascunhos e prévias desta conversa ficam disponíveis somente enquanto a janela estiver aberta.",
];

// Stated only when the device's own credential transport is known to be ready.
export const PERSISTENT_TRANSPORT_STATEMENT =
  "A conexão do Tavra Bot usa uma credencial própria deste Mac; sua senha e a sessão do navegador não são copiadas para o aplicativo.";
