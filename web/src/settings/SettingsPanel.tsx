import { ChevronRight } from "lucide-react";
import type { ReactNode } from "react";
import { Icon } from "../icon";
import type { PairingStatus } from "../main/status";
import { PERSISTENT_TRANSPORT_STATEMENT, PRIVACY_STATEMENTS } from "./privacy";

interface SettingsPanelProps {
  pairingStatus: PairingStatus | null;
  onClose(): void;
  // The updates section, first after the header.
  updates: ReactNode;
  // The account section, last in the panel.
  account: ReactNode;
}

// "Conta e aplicativo", inside the conversation view. It is drawn anew at each opening, so its
// sections always start closed.
export function SettingsPanel({ pairingStatus, onClose, updates, account }: SettingsPanelProps) {
  const statements =
    pairingStatus?.transport === "persistentReady"
      ? [...PRIVACY_STATEMENTS, PERSISTENT_TRANSPORT_STATEMENT]
      : PRIVACY_STATEMENTS;
  return (
    <div className="vorn-connection-settings">
      <header className="vorn-connection-settings__header">
        <div>
          <p>Conta e aplicativo</p>
          <span>Conecte ou desconecte este Mac sem sair da conversa.</span>
        </div>
        <button type="button" aria-label="Fechar ajustes de conexão" onClick={onClose}>
          Concluído
        </button>
      </header>
      {updates}
      <details className="vorn-settings-section vorn-settings-section--privacy">
        <summary>
          <span>
            <strong>Privacidade</strong>
            <small>Veja como este aplicativo protege sua conta</small>
          </span>
          <Icon icon={ChevronRight} size={15} />
        </summary>
        <div className="vorn-safety">
          <ul>
            {statements.map((statement) => (
              <li key={statement}>{statement}</li>
            ))}
          </ul>
        </div>
      </details>
      {account}
    </div>
  );
}
