import { createContext, memo, useContext, useEffect, useLayoutEffect, useRef, useState, useSyncExternalStore } from "react";
import { Avatar } from "../avatar/Avatar";
import type { ChatState } from "../avatar/visual-state";
import type { ChatMessage } from "../conversation/messages";
import { NoticeCard } from "../notices/NoticeCard";
import type { NoticeActionName, NoticeOutcome } from "../notices/notices";
import { characterStateSource, type CharacterStateSource } from "./character-state";
import { markOnceLaidOut } from "./laid-out";
import { entryKeys } from "./message-keys";
import { MessageContent } from "./MessageContent";

type NoticeActionHandler = (eventId: string, actionId: string, action: NoticeActionName) => void;

interface ConversationProps {
  messages: readonly ChatMessage[];
  chatState: ChatState;
  canChat: boolean;
  // The notice whose action is outstanding: its buttons wait.
  busyEventId: string | null;
  noticeOutcome: NoticeOutcome | null;
  onNoticeAction: NoticeActionHandler;
}

interface EntryProps {
  message: ChatMessage;
  busy: boolean;
  outcome: string | undefined;
  onNoticeAction: NoticeActionHandler;
}

function messageClassName(message: ChatMessage): string {
  const classes = ["vorn-message", `vorn-message--${message.role}`];
  if (message.delivery !== undefined) {
    classes.push(`vorn-message--${message.delivery}`);
  }
  return classes.join(" ");
}

const CharacterState = createContext<CharacterStateSource>(characterStateSource("ready"));
const readyState = (): ChatState => "ready";
const followNothing = () => () => undefined;

// The character beside an entry: it thinks during a send while a person can see it; out of view it
// keeps the resting look (and no motion, see in-view.ts) and nothing about it changes.
function EntryCharacter() {
  const source = useContext(CharacterState);
  const [seen, setSeen] = useState(true);
  const state = useSyncExternalStore(seen ? source.subscribe : followNothing, seen ? source.read : readyState);
  return <Avatar size={26} state={state} onSeenChange={setSeen} />;
}

// An entry renders again only when it, its notice's busy flag or its notice's outcome changes: not
// for an entry added after it, not for a send (its character follows that alone), nor for anything
// else the main view holds.
const Entry = memo(function Entry({ message, busy, outcome, onNoticeAction }: EntryProps) {
  const element = useRef<HTMLElement>(null);
  useEffect(() => (element.current ? markOnceLaidOut(element.current) : undefined), []);
  if (message.notice) {
    return (
      <article ref={element} className="vorn-message vorn-message--vorn vorn-message--notice">
        <EntryCharacter />
        <NoticeCard
          event={message.notice.event}
          status={message.notice.status}
          busy={busy}
          outcome={outcome}
          onAction={onNoticeAction}
        />
      </article>
    );
  }
  return (
    <article ref={element} className={messageClassName(message)}>
      {message.role === "vorn" && <EntryCharacter />}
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
  noticeOutcome,
  onNoticeAction,
}: ConversationProps) {
  const thinking = chatState === "thinking";
  const [characterState] = useState(() => characterStateSource(chatState));
  // Before the frame is drawn, so that the characters in view change with the rest of the page.
  useLayoutEffect(() => characterState.set(chatState), [characterState, chatState]);
  const keys = entryKeys(messages);
  // A notice that came back after a snooze has an entry each time: the action was taken on the last.
  let outcomeIndex = -1;
  messages.forEach((message, index) => {
    if (noticeOutcome !== null && message.notice?.event.eventId === noticeOutcome.eventId) {
      outcomeIndex = index;
    }
  });
  return (
    <section className="vorn-conversation" aria-label={canChat ? "Conversa com o Tavra Bot" : "Conversa"}>
      <div className="vorn-conversation__label">Hoje</div>
      <div className="vorn-messages" aria-live="polite">
        <CharacterState value={characterState}>
          {messages.map((message, index) => (
            <Entry
              key={keys[index]}
              message={message}
              busy={message.notice !== undefined && busyEventId === message.notice.event.eventId}
              outcome={index === outcomeIndex ? noticeOutcome?.text : undefined}
              onNoticeAction={onNoticeAction}
            />
          ))}
        </CharacterState>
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
