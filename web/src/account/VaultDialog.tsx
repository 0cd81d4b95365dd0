import { ShieldCheck } from "lucide-react";
import { Icon } from "../icon";

interface VaultDialogProps {
  onDismiss(): void;
  onContinue(): void;
}

// Prepares the user for the system's own prompt to store the credential. Only its two buttons close
// it: neither Escape nor a press on the backdrop does.
export function VaultDialog({ onDismiss, onContinue }: VaultDialogProps) {
  return (
    <div className="vorn-vault-dialog-backdrop" role="presentation">
      <section className="vorn-vault-dialog" role="dialog" aria-modal="true" aria-labelledby="vorn-vault-dialog-title">
        <span className="vorn-vault-dialog__icon">
          <Icon icon={ShieldCheck} size={20} />
        </span>
        <div>
          <p>Proteger este Mac</p>
          <h2 id="vorn-vault-dialog-title">Uma confirmação do macOS</h2>
        </div>
        <p>
          Na próxima etapa, o macOS pedirá sua confirmação para guardar a conexão segura do Tavra Bot neste computador.
          Escolha <strong>Permitir Sempre</strong>; sua senha não é enviada ao aplicativo.
        </p>
        <div className="vorn-vault-dialog__actions">
          <button type="button" onClick={onDismiss}>
            Agora não
          </button>
          <button type="button" className="vorn-vault-dialog__primary" onClick={onContinue}>
            <Icon icon={ShieldCheck} size={15} /> Continuar e conectar
          </button>
        </div>
      </section>
    </div>
  );
}
