import { Paperclip, Send, ShieldCheck } from "lucide-react";
import { useLayoutEffect, useRef, type ChangeEvent, type FormEvent, type KeyboardEvent, type RefObject } from "react";
import { Icon } from "../icon";
import { AttachmentChips } from "./AttachmentChips";
import { MAX_ATTACHMENTS, PICKER_FILTER, type LocalAttachment } from "./attachments";

export const COMPOSER_TEXT_LIMIT = 1000;
const TEXT_AREA_MAX_HEIGHT_PX = 180;

interface ComposerProps {
  canChat: boolean;
  canSendMedia: boolean;
  fullAgent: boolean;
  isThinking: boolean;
  composerText: string;
  onComposerTextChange(text: string): void;
  attachments: readonly LocalAttachment[];
  attachmentFeedback: string;
  chatFeedback: string;
  onAddFiles(files: File[]): void;
  onRemoveAttachment(attachment: LocalAttachment): void;
  onSend(): void;
  textAreaRef: RefObject<HTMLTextAreaElement | null>;
}

// The text area grows with its content up to its cap, and scrolls only beyond it. Letting go of its
// height to measure the content lays the window out twice, the whole conversation included; a text
// that only grew at its end can need no less room, so it is measured in place while it still fits.
function growTextArea(textArea: HTMLTextAreaElement, onlyGrew: boolean) {
  if (onlyGrew && textArea.scrollHeight <= textArea.clientHeight) {
    return;
  }
  textArea.style.height = "auto";
  const contentHeight = textArea.scrollHeight;
  textArea.style.height = `${Math.min(contentHeight, TEXT_AREA_MAX_HEIGHT_PX)}px`;
  textArea.style.overflowY = contentHeight > TEXT_AREA_MAX_HEIGHT_PX ? "auto" : "hidden";
}

export function Composer(props: ComposerProps) {
  const { canChat, canSendMedia, fullAgent, isThinking, composerText, attachments, textAreaRef } = props;
  const fileInputRef = useRef<HTMLInputElement>(null);

  const measuredText = useRef<string | null>(null);
  useLayoutEffect(() => {
    if (textAreaRef.current) {
      const before = measuredText.current;
      growTextArea(textAreaRef.current, before !== null && composerText.startsWith(before));
      measuredText.current = composerText;
    }
  }, [composerText, textAreaRef]);

  function onSubmit(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    props.onSend();
  }

  function onKeyDown(event: KeyboardEvent<HTMLTextAreaElement>) {
    if (event.key === "Enter" && !event.shiftKey) {
      event.preventDefault();
      props.onSend();
    }
  }

  function onFilesChosen(event: ChangeEvent<HTMLInputElement>) {
    props.onAddFiles(Array.from(event.currentTarget.files ?? []));
    // Emptied so that choosing the same file again still reports a change.
    event.currentTarget.value = "";
  }

  const sendBlocked = isThinking || (composerText.trim() === "" && attachments.length === 0);

  return (
    <section
      className="vorn-composer-section"
      aria-label={canChat ? "Enviar mensagem ao Tavra Bot" : "Escrever uma mensagem para o Tavra Bot"}
    >
      <form className="vorn-composer" onSubmit={onSubmit}>
        {fullAgent && (
          <div className="vorn-format-bar" role="group" aria-label="Anexos" aria-disabled={isThinking}>
            <button
              type="button"
              className="vorn-format-bar__attach"
              title="Anexar arquivo local"
              aria-label="Anexar arquivo local"
              disabled={isThinking || attachments.length >= MAX_ATTACHMENTS}
              onClick={() => fileInputRef.current?.click()}
            >
              <Icon icon={Paperclip} size={16} />
              Anexar
            </button>
            <input
              ref={fileInputRef}
              className="vorn-visually-hidden"
              type="file"
              multiple
              accept={PICKER_FILTER}
              aria-label="Selecionar anexos locais"
              disabled={isThinking}
              tabIndex={-1}
              onChange={onFilesChosen}
            />
          </div>
        )}
        {attachments.length > 0 && (
          <div className="vorn-composer__attachments" role="group" aria-label="Itens prontos para enviar">
            <p className="vorn-composer__attachments-status">
              <Icon icon={Paperclip} size={14} />
              {" Anexos prontos para enviar"}
            </p>
            <AttachmentChips attachments={attachments} onRemove={props.onRemoveAttachment} />
          </div>
        )}
        {props.attachmentFeedback !== "" && (
          <p className="vorn-attachment-feedback" role="status">
            {props.attachmentFeedback}
          </p>
        )}
        {props.chatFeedback !== "" && (
          <p className="vorn-chat-feedback" role="status">
            {props.chatFeedback}
          </p>
        )}
        {fullAgent && (
          <p className="vorn-chat-scope">
            <Icon icon={ShieldCheck} size={13} />
            {" Conectado ao Tavra Bot"}
          </p>
        )}
        <div className={isThinking ? "vorn-composer__entry is-thinking" : "vorn-composer__entry"} aria-busy={isThinking}>
          <textarea
            ref={textAreaRef}
            id="vorn-message"
            className="vorn-composer__text"
            rows={1}
            maxLength={COMPOSER_TEXT_LIMIT}
            value={composerText}
            disabled={isThinking}
            placeholder={isThinking ? "Processando…" : "Escreva sua mensagem"}
            aria-label={canSendMedia ? "Mensagem ou arquivo para o Tavra Bot" : "Mensagem para o Tavra Bot"}
            onChange={(event) => props.onComposerTextChange(event.currentTarget.value)}
            onKeyDown={onKeyDown}
          />
          <button
            type="submit"
            className="vorn-composer__submit"
            title="Enviar mensagem"
            aria-label={canSendMedia ? "Enviar mensagem ou arquivo" : "Enviar mensagem"}
            disabled={sendBlocked}
          >
            <Icon icon={Send} size={18} />
          </button>
        </div>
        <p className="vorn-composer__hint">
          {isThinking
            ? "Aguarde a resposta antes de enviar outra mensagem"
            : "Enter para enviar · Shift + Enter para nova linha"}
        </p>
      </form>
    </section>
  );
}
