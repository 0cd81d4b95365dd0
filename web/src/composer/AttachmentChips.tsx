import { FileText, X } from "lucide-react";
import { Icon } from "../icon";
import { formatSize, normalizeMediaType, type LocalAttachment } from "./attachments";

interface AttachmentChipsProps {
  attachments: readonly LocalAttachment[];
  // Only the composer's chips can be removed; a sent message's cannot.
  onRemove?: (attachment: LocalAttachment) => void;
}

export function AttachmentChips({ attachments, onRemove }: AttachmentChipsProps) {
  if (attachments.length === 0) {
    return null;
  }
  const label = attachments.length === 1 ? "1 anexo local" : `${attachments.length} anexos locais`;
  return (
    <div className="vorn-attachment-chips" role="group" aria-label={label}>
      {attachments.map((attachment) => (
        <span key={attachment.id} className="vorn-attachment-chip">
          {attachment.previewUrl !== undefined && normalizeMediaType(attachment.type).startsWith("image/") ? (
            <img
              className="vorn-attachment-chip__image"
              src={attachment.previewUrl}
              alt={`Prévia local de ${attachment.name}`}
            />
          ) : (
            <Icon icon={FileText} size={14} />
          )}
          <span className="vorn-attachment-chip__text">
            <span className="vorn-attachment-chip__name" title={attachment.name}>
              {attachment.name}
            </span>
            <span className="vorn-attachment-chip__size">{formatSize(attachment.size)}</span>
          </span>
          {onRemove && (
            <button
              type="button"
              className="vorn-attachment-chip__remove"
              aria-label={`Remover ${attachment.name}`}
              onClick={() => onRemove(attachment)}
            >
              <Icon icon={X} size={13} />
            </button>
          )}
        </span>
      ))}
    </div>
  );
}
