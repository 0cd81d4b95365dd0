import { Fragment } from "react";
import { AttachmentChips } from "../composer/AttachmentChips";
import type { ChatMessage } from "../conversation/messages";
import { CopyButton } from "./CopyButton";
import { renderInlineMarkup } from "./inline-markup";

const DELIVERY_LABELS = {
  processing: "Solicitação em processamento no Tavra Bot",
  uncertain: "Confirmação pendente — não reenvie esta solicitação",
} as const;

interface MessageContentProps {
  message: ChatMessage;
  // The local history's form: text and files only, without delivery label or copy button.
  compact?: boolean;
}

export function MessageContent({ message, compact = false }: MessageContentProps) {
  const lines = message.content.split(/\r?\n/);
  const { delivery } = message;
  return (
    <div className={compact ? "vorn-history-message__content" : "vorn-message__content"}>
      <p>
        {lines.map((line, index) => (
          <Fragment key={index}>
            {index > 0 && <br />}
            <span>{renderInlineMarkup(line)}</span>
          </Fragment>
        ))}
      </p>
      {message.attachments && <AttachmentChips attachments={message.attachments} />}
      {!compact && delivery !== undefined && (
        <span className={`vorn-message__delivery vorn-message__delivery--${delivery}`} role="status">
          {DELIVERY_LABELS[delivery]}
        </span>
      )}
      {!compact && message.role === "vorn" && delivery === undefined && message.content.trim() !== "" && (
        <CopyButton content={message.content} />
      )}
    </div>
  );
}
