import type { LocalAttachment } from "../composer/attachments";
import { readDate } from "../main/dates";
import type { NoticeEvent, NoticeStatus } from "../notices/notices";

// One entry of the conversation.
export interface ChatMessage {
  id: string;
  role: "user" | "vorn";
  content: string;
  createdAt: number;
  attachments?: LocalAttachment[];
  delivery?: "processing" | "uncertain";
  // Marks a notice's entry: the notice as polled, and what the user did with it.
  notice?: { event: NoticeEvent; status?: NoticeStatus };
}

// The welcome carries the time the page's script was loaded, not the time the view first rendered.
const PAGE_LOADED_AT = Date.now();

export function welcomeMessage(): ChatMessage {
  return {
    id: "welcome",
    role: "vorn",
    content: "Olá! Estou pronto para ajudar. Diga o que você precisa.",
    createdAt: PAGE_LOADED_AT,
  };
}

export function isNoticeEntry(message: ChatMessage): boolean {
  return message.notice !== undefined;
}

// The conversation entry of a notice that arrived at `now`.
export function noticeEntry(event: NoticeEvent, now: number): ChatMessage {
  return {
    id: `notice-${event.eventId}-${now}`,
    role: "vorn",
    content: `${event.title}\n${event.body}`,
    createdAt: readDate(event.createdAt) ?? now,
    notice: { event },
  };
}

// Every entry of that notice takes the status; its text and place stay.
export function markNoticeEntries(
  messages: readonly ChatMessage[],
  eventId: string,
  status: NoticeStatus,
): ChatMessage[] {
  return messages.map((message) =>
    message.notice?.event.eventId === eventId ? { ...message, notice: { ...message.notice, status } } : message,
  );
}

// Whether `after` is `before` with nothing changed but notices' statuses (markNoticeEntries).
export function onlyNoticesMarked(before: readonly ChatMessage[], after: readonly ChatMessage[]): boolean {
  return (
    before !== after &&
    before.length === after.length &&
    after.every((message, index) => {
      const earlier = before[index];
      return message === earlier || (message.notice !== undefined && message.notice.event === earlier?.notice?.event);
    })
  );
}

// The remote conversation replaces the local one; only the notices stay, after it.
export function mergeRemoteHistory(current: readonly ChatMessage[], remote: readonly ChatMessage[]): ChatMessage[] {
  return [...remote, ...current.filter(isNoticeEntry)];
}

// The pending entry is addressed by its id: other changes (notices, the remote history) may have
// moved it, or removed it, while the reply was awaited.
export function settlePending(
  messages: readonly ChatMessage[],
  pendingId: string,
  delivery: "uncertain" | null,
): ChatMessage[] {
  return messages.map((message) => {
    if (message.id !== pendingId) {
      return message;
    }
    if (delivery !== null) {
      return { ...message, delivery };
    }
    const settled = { ...message };
    delete settled.delivery;
    return settled;
  });
}
