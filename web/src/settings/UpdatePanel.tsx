import { ShieldCheck } from "lucide-react";
import { Icon } from "../icon";
import { formatDownloadProgress, type UpdateProgress } from "./download-progress";
import type { UpdateDetails, UpdateState } from "./updater";

interface UpdatePanelProps {
  updateState: UpdateState;
  updateDetails: UpdateDetails | null;
  updateProgress: UpdateProgress | null;
  updateFeedback: string;
  onCheck(): void;
  onInstall(): void;
}

function actionLabel(updateState: UpdateState, offered: boolean): string {
  if (offered) {
    return "Atualizar e reiniciar";
  }
  return updateState === "checking" ? "Verificando…" : "Verificar atualizações";
}

export function UpdatePanel(props: UpdatePanelProps) {
  const { updateState, updateDetails, updateProgress, updateFeedback } = props;
  const offered = updateState === "available" && updateDetails !== null ? updateDetails : null;
  const running = updateState === "checking" || updateState === "downloading";
  return (
    <section className="vorn-update" aria-label="Atualizações do Tavra Bot">
      <div className="vorn-update__heading">
        <span className="vorn-update__icon">
          <Icon icon={ShieldCheck} size={17} />
        </span>
        <div>
          <p>Atualizações do Tavra Bot Desktop</p>
          <span>
            {offered
              ? `Versão ${offered.version} pronta para instalar`
              : "Verificadas e instaladas com assinatura digital"}
          </span>
        </div>
      </div>
      {offered?.notes && <p className="vorn-update__notes">{offered.notes}</p>}
      {updateState === "downloading" && (
        <p className="vorn-update__progress" role="status">
          {formatDownloadProgress(updateProgress)}
        </p>
      )}
      {updateFeedback !== "" && (
        <p className="vorn-update__feedback" role="status">
          {updateFeedback}
        </p>
      )}
      <div className="vorn-update__actions">
        <button type="button" disabled={running} onClick={offered ? props.onInstall : props.onCheck}>
          {actionLabel(updateState, offered !== null)}
        </button>
      </div>
      <small>O Tavra Bot só instala uma versão cuja assinatura corresponda à chave incorporada neste aplicativo.</small>
    </section>
  );
}
