import { ChevronRight } from "lucide-react";
import { Icon } from "../icon";
import { UpdatePanel } from "./UpdatePanel";
import type { UpdateDetails, UpdateState } from "./updater";
import type { UpdateProgress } from "./download-progress";

interface UpdatesSectionProps {
  updateState: UpdateState;
  updateDetails: UpdateDetails | null;
  updateProgress: UpdateProgress | null;
  updateFeedback: string;
  checkForUpdate(): void;
  installUpdate(): void;
}

// The settings panel's updates section, closed whenever the panel opens.
export function UpdatesSection(props: UpdatesSectionProps) {
  return (
    <details className="vorn-settings-section">
      <summary>
        <span>
          <strong>Atualizações</strong>
          <small>{props.updateState === "available" ? "Uma nova versão está pronta" : "Verificar quando você quiser"}</small>
        </span>
        <Icon icon={ChevronRight} size={15} />
      </summary>
      <UpdatePanel
        updateState={props.updateState}
        updateDetails={props.updateDetails}
        updateProgress={props.updateProgress}
        updateFeedback={props.updateFeedback}
        onCheck={props.checkForUpdate}
        onInstall={props.installUpdate}
      />
    </details>
  );
}
