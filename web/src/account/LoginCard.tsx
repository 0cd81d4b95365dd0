import { ChevronRight, ShieldCheck } from "lucide-react";
import { Icon } from "../icon";

interface LoginCardProps {
  connection: string;
  connectionBusy: boolean;
  onLogin(): void;
}

// In the conversation while the account is not connected. A vault that is not ready does not
// disable the button; the click then does nothing.
export function LoginCard({ connection, connectionBusy, onLogin }: LoginCardProps) {
  const authorizing = connection === "authorizing";
  const failed = connection === "failed";
  return (
    <section className="vorn-connection-summary vorn-connection-summary--login" aria-label="Conectar conta Tavra Bot">
      <span className="vorn-connection-summary__icon">
        <Icon icon={ShieldCheck} size={16} />
      </span>
      <strong>{authorizing ? "Conectando sua conta" : "Conecte sua conta Tavra Bot"}</strong>
      <span>{failed ? "A conexão precisa ser refeita para continuar." : "Use o mesmo login da plataforma web para começar."}</span>
      <button type="button" disabled={connectionBusy || authorizing} onClick={onLogin}>
        {failed ? "Entrar novamente" : "Entrar"} <Icon icon={ChevronRight} size={15} />
      </button>
    </section>
  );
}
