import { ShieldCheck, Trash2 } from "lucide-react";
import { Icon } from "../icon";
import type { ConnectionStatus } from "../main/status";

interface AccountSectionProps {
  connectionStatus: ConnectionStatus;
  isFinalizing: boolean;
  vaultReady: boolean;
  connectionBusy: boolean;
  connectionFeedback: string;
  onLogin(): void;
  onDisconnect(): void;
}

function statusWord(connection: string, isFinalizing: boolean): string {
  switch (connection) {
    case "connected":
      return isFinalizing ? "Finalizando conexão" : "Conectado";
    case "authorizing":
      return "Aguardando confirmação no navegador";
    case "failed":
      return "Conexão não concluída";
    default:
      return "Ainda não conectado";
  }
}

// The account part of the settings panel. There is no disconnect while the connection is being
// finalized.
export function AccountSection(props: AccountSectionProps) {
  const { connectionStatus, isFinalizing, connectionBusy } = props;
  const { connection } = connectionStatus;
  const failed = connection === "failed";

  let body;
  if (connection === "connected") {
    body = (
      <>
        <p className="vorn-pairing__copy vorn-pairing__copy--success">
          Sua conta está conectada neste Mac. Você já pode conversar com o Tavra Bot.
        </p>
        {isFinalizing ? (
          <p className="vorn-pairing__notice" role="status">
            Finalizando a conexão…
          </p>
        ) : (
          <button type="button" className="vorn-pairing__secondary" disabled={connectionBusy} onClick={props.onDisconnect}>
            <Icon icon={Trash2} size={15} /> Desconectar
          </button>
        )}
      </>
    );
  } else if (connection === "authorizing") {
    body = (
      <p className="vorn-pairing__copy">
        Conclua o login e confirme este computador no navegador. O Tavra Bot termina a conexão automaticamente.
      </p>
    );
  } else {
    let loginLabel = failed ? "Entrar novamente" : "Entrar com Tavra Bot";
    if (connectionBusy) {
      loginLabel = "Abrindo…";
    }
    body = (
      <>
        <p className="vorn-pairing__copy">
          {failed
            ? "A conexão deste Mac expirou ou não respondeu. Entre novamente para continuar."
            : "Use sua conta Tavra Bot. Sua senha não é armazenada no aplicativo."}
        </p>
        <button
          type="button"
          className="vorn-pairing__primary"
          disabled={connectionBusy || !props.vaultReady}
          onClick={props.onLogin}
        >
          <Icon icon={ShieldCheck} size={15} /> {loginLabel}
        </button>
      </>
    );
  }

  return (
    <section className={`vorn-pairing vorn-pairing--${connection}`} aria-label="Conta Tavra Bot">
      <div className="vorn-pairing__heading">
        <span className="vorn-pairing__icon">
          <Icon icon={ShieldCheck} size={17} />
        </span>
        <p>Conta Tavra Bot</p>
        <strong>{statusWord(connection, isFinalizing)}</strong>
      </div>
      {body}
      {props.connectionFeedback !== "" && (
        <p className="vorn-pairing__notice" role="status">
          {props.connectionFeedback}
        </p>
      )}
    </section>
  );
}
