import type { LocalAttachment } from "../composer/attachments";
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
