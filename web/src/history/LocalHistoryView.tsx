import { History, Trash2 } from "lucide-react";
import { entryKeys } from "../chat/message-keys";
import { MessageContent } from "../chat/MessageContent";
import type { ChatMessage } from "../conversation/messages";
import { Icon } from "../icon";
import { formatShortTime, isoTime } from "../main/dates";
import { ViewHeader } from "../main/ViewHeader";

function messageCountLine(count: number): string {
  return `${count} ${count === 1 ? "mensagem" : "mensagens"} nesta janela`;
}

interface LocalHistoryViewProps {
  messages: readonly ChatMessage[];
  onBack(): void;
  onClear(): void;
}

// What this window's conversation holds, in the compact form; it lives only as long as the window.
export function LocalHistoryView({ messages, onBack, onClear }: LocalHistoryViewProps) {
  const keys = entryKeys(messages);
  return (
    <section className="vorn-history" aria-label="Histórico local de mensagens">
      <ViewHeader
        title="Histórico local"
        line={messageCountLine(messages.length)}
        onBack={onBack}
        trailing={
          <button
            type="button"
            className="vorn-history__header-button"
            aria-label="Limpar histórico local"
            title="Limpar histórico local"
            disabled={messages.length === 0}
            onClick={onClear}
          >
            <Icon icon={Trash2} size={16} />
          </button>
        }
      />
      {messages.length > 0 ? (
        <div className="vorn-history__list">
          {messages.map((message, index) => (
            <article key={keys[index]} className={`vorn-history-message vorn-history-message--${message.role}`}>
              <div className="vorn-history-message__meta">
                <span>{message.role === "user" ? "Você" : "Tavra Bot"}</span>
                <time dateTime={isoTime(message.createdAt)}>{formatShortTime(message.createdAt)}</time>
              </div>
              <MessageContent message={message} compact />
            </article>
          ))}
        </div>
      ) : (
        <div className="vorn-history__empty">
          <Icon icon={History} size={24} />
          <strong>Sem mensagens nesta janela</strong>
          <p>As próximas mensagens locais aparecerão aqui.</p>
        </div>
      )}
      <p className="vorn-history__note">
        {"O histórico é temporário: ele existe somente enquanto esta janela estiver aberta."}
      </p>
    </section>
  );
}
