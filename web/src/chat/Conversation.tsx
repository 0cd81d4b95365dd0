import { memo } from "react";
import { Avatar } from "../avatar/Avatar";
import type { ChatState } from "../avatar/visual-state";
import type { ChatMessage } from "../conversation/messages";
import { NoticeCard } from "../notices/NoticeCard";
import type { NoticeActionName } from "../notices/notices";
import { entryKeys } from "./message-keys";
import { MessageContent } from "./MessageContent";

type NoticeActionHandler = (eventId: string, actionId: string, action: NoticeActionName) => void;

interface ConversationProps {
  messages: readonly ChatMessage[];
  chatState: ChatState;
  canChat: boolean;
  // The notice whose action is outstanding: its buttons wait.
  busyEventId: string | null;
  onNoticeAction: NoticeActionHandler;
}

interface EntryProps {
  message: ChatMessage;
  characterState: "thinking" | "ready";
  busy: boolean;
  onNoticeAction: NoticeActionHandler;
}

function messageClassName(message: ChatMessage): string {
  const classes = ["vorn-message", `vorn-message--${message.role}`];
  if (message.delivery !== undefined) {
    classes.push(`vorn-message--${message.delivery}`);
  }
  return classes.join(" ");
}

// An entry renders again only when it, the characters' state or its notice's busy flag changes: not
// for an entry added after it, nor for anything else the main view holds.
const Entry = memo(function Entry({ message, characterState, busy, onNoticeAction }: EntryProps) {
  if (message.notice) {
    return (
      <article className="vorn-message vorn-message--vorn vorn-message--notice">
        <Avatar size={26} state={characterState} />
        <NoticeCard event={message.notice.event} status={message.notice.status} busy={busy} onAction={onNoticeAction} />
      </article>
    );
  }
  return (
    <article className={messageClassName(message)}>
      {message.role === "vorn" && <Avatar size={26} state={characterState} />}
      <MessageContent message={message} />
    </article>
  );
});

// Fed only the conversation's own values, so that typing in the composer does not render it again.
export const Conversation = memo(function Conversation({
  messages,
  chatState,
  canChat,
  busyEventId,
  onNoticeAction,
}: ConversationProps) {
  const thinking = chatState === "thinking";
  const characterState = thinking ? "thinking" : "ready";
  const keys = entryKeys(messages);
  return (
    <section className="vorn-conversation" aria-label={canChat ? "Conversa com o Tavra Bot" : "Conversa"}>
      <div className="vorn-conversation__label">Hoje</div>
      <div className="vorn-messages" aria-live="polite">
        {messages.map((message, index) => (
          <Entry
            key={keys[index]}
            message={message}
            characterState={characterState}
            busy={message.notice !== undefined && busyEventId === message.notice.event.eventId}
            onNoticeAction={onNoticeAction}
          />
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
});
