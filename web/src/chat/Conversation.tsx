import { Avatar } from "../avatar/Avatar";
import type { ChatState } from "../avatar/visual-state";
import { NoticeCard } from "../notices/NoticeCard";
import type { NoticeActionName } from "../notices/notices";
import { entryKeys } from "./message-keys";
import { MessageContent } from "./MessageContent";
import type { ChatMessage } from "./messages";

interface ConversationProps {
  messages: readonly ChatMessage[];
  chatState: ChatState;
  canChat: boolean;
  // The notice whose action is outstanding: its buttons wait.
  busyEventId: string | null;
  onNoticeAction(eventId: string, actionId: string, action: NoticeActionName): void;
}

function messageClassName(message: ChatMessage): string {
  const classes = ["vorn-message", `vorn-message--${message.role}`];
  if (message.delivery !== undefined) {
    classes.push(`vorn-message--${message.delivery}`);
  }
  return classes.join(" ");
}

export function Conversation({ messages, chatState, canChat, busyEventId, onNoticeAction }: ConversationProps) {
  const thinking = chatState === "thinking";
  const characterState = thinking ? "thinking" : "ready";
  const keys = entryKeys(messages);
  return (
    <section className="vorn-conversation" aria-label={canChat ? "Conversa com o Tavra Bot" : "Conversa"}>
      <div className="vorn-conversation__label">Hoje</div>
      <div className="vorn-messages" aria-live="polite">
        {messages.map((message, index) =>
          message.notice ? (
            <article key={keys[index]} className="vorn-message vorn-message--vorn vorn-message--notice">
              <Avatar size={26} state={characterState} />
              <NoticeCard
                event={message.notice.event}
                status={message.notice.status}
                busy={busyEventId === message.notice.event.eventId}
                onAction={onNoticeAction}
              />
            </article>
          ) : (
            <article key={keys[index]} className={messageClassName(message)}>
              {message.role === "vorn" && <Avatar size={26} state={characterState} />}
              <MessageContent message={message} />
            </article>
          ),
        )}
        {thinking && (
          <article className="vorn-message vorn-message--vorn vorn-message--thinking" aria-label="Tavra Bot está pensando">
            <Avatar size={26} state="thinking" />
            <p>
              <span />
              <span />
              <span />
            </p>
          </article>
        )}
      </div>
    </section>
  );
}
