import { Avatar } from "../avatar/Avatar";
import type { ChatState } from "../avatar/visual-state";
import { MessageContent } from "./MessageContent";
import type { ChatMessage } from "./messages";

interface ConversationProps {
  messages: readonly ChatMessage[];
  chatState: ChatState;
  canChat: boolean;
}

function messageClassName(message: ChatMessage): string {
  const classes = ["vorn-message", `vorn-message--${message.role}`];
  if (message.delivery !== undefined) {
    classes.push(`vorn-message--${message.delivery}`);
  }
  return classes.join(" ");
}

export function Conversation({ messages, chatState, canChat }: ConversationProps) {
  const thinking = chatState === "thinking";
  const characterState = thinking ? "thinking" : "ready";
  return (
    <section className="vorn-conversation" aria-label={canChat ? "Conversa com o Tavra Bot" : "Conversa"}>
      <div className="vorn-conversation__label">Hoje</div>
      <div className="vorn-messages" aria-live="polite">
        {messages.map((message) => (
          <article key={message.id} className={messageClassName(message)}>
            {message.role === "vorn" && <Avatar size={26} state={characterState} />}
            <MessageContent message={message} />
          </article>
        ))}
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
