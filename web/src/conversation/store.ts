// The conversation of the main window as one value: its entries, the send's state, the status texts
// under the composer and the draft. Every change is a named action; the reducer does nothing else, so
// the requests, timers and previews stay with the hooks that dispatch.
import type { ChatState } from "../avatar/visual-state";
import type { LocalAttachment } from "../composer/attachments";
import type { NoticeEvent, NoticeStatus } from "../notices/notices";
import {
  isNoticeEntry,
  markNoticeEntries,
  mergeRemoteHistory,
  noticeEntry,
  settlePending,
  welcomeMessage,
  type ChatMessage,
} from "./messages";

export interface ConversationState {
  chatMessages: readonly ChatMessage[];
  chatState: ChatState;
  chatFeedback: string;
  composerText: string;
  attachments: readonly LocalAttachment[];
  attachmentFeedback: string;
}

export type ConversationAction =
  | { type: "composerTextChanged"; text: string }
  // `feedback` null leaves the attachments' status text as it was.
  | { type: "attachmentsAdded"; added: readonly LocalAttachment[]; feedback: string | null }
  | { type: "attachmentRemoved"; id: string }
  | { type: "sendRefused"; feedback: string }
  | { type: "sendStarted"; pending: ChatMessage; feedback: string }
  | { type: "replyReceived"; pendingId: string; reply: ChatMessage; feedback: string }
  // The reply may have been lost after the service took the message: the entry stays, marked.
  | { type: "sendUncertain"; pendingId: string; feedback: string }
  // Nothing reached the service: the entry goes and its text and files return to the composer.
  | {
      type: "sendFailed";
      pendingId: string;
      text: string;
      attachments: readonly LocalAttachment[];
      attachmentFeedback: string;
      feedback: string;
    }
  | { type: "sendEnded" }
  | { type: "collapsed" }
  | { type: "noticesArrived"; events: readonly NoticeEvent[]; now: number }
  | { type: "noticeSettled"; eventId: string; status: NoticeStatus }
  | { type: "historyMerged"; entries: readonly ChatMessage[] }
  | { type: "clearRefused" }
  | { type: "localHistoryCleared" };

export type ConversationDispatch = (action: ConversationAction) => void;

export const TEXT_CLEAR_REFUSED =
  "Há uma solicitação em processamento. Aguarde a confirmação antes de limpar a conversa.";

export function initialConversation(): ConversationState {
  return {
    chatMessages: [welcomeMessage()],
    chatState: "ready",
    chatFeedback: "",
    composerText: "",
    attachments: [],
    attachmentFeedback: "",
  };
}

export function conversationReducer(state: ConversationState, action: ConversationAction): ConversationState {
  switch (action.type) {
    case "composerTextChanged":
      return { ...state, composerText: action.text };
    case "attachmentsAdded":
      if (action.added.length === 0 && action.feedback === null) {
        return state;
      }
      return {
        ...state,
        attachments: action.added.length > 0 ? [...state.attachments, ...action.added] : state.attachments,
        attachmentFeedback: action.feedback ?? state.attachmentFeedback,
      };
    case "attachmentRemoved":
      return { ...state, attachments: state.attachments.filter((waiting) => waiting.id !== action.id) };
    case "sendRefused":
      return { ...state, chatFeedback: action.feedback };
    case "sendStarted":
      return {
        ...state,
        chatMessages: [...state.chatMessages, action.pending],
        chatState: "thinking",
        chatFeedback: action.feedback,
        composerText: "",
        attachments: [],
        attachmentFeedback: "",
      };
    case "replyReceived":
      return {
        ...state,
        chatMessages: [...settlePending(state.chatMessages, action.pendingId, null), action.reply],
        chatFeedback: action.feedback,
      };
    case "sendUncertain":
      return {
        ...state,
        chatMessages: settlePending(state.chatMessages, action.pendingId, "uncertain"),
        chatFeedback: action.feedback,
      };
    case "sendFailed":
      return {
        ...state,
        chatMessages: state.chatMessages.filter((message) => message.id !== action.pendingId),
        chatFeedback: action.feedback,
        composerText: action.text,
        attachments: action.attachments,
        attachmentFeedback: action.attachmentFeedback,
      };
    case "sendEnded":
    case "collapsed":
      return state.chatState === "ready" ? state : { ...state, chatState: "ready" };
    case "noticesArrived":
      return {
        ...state,
        chatMessages: [...state.chatMessages, ...action.events.map((event) => noticeEntry(event, action.now))],
      };
    case "noticeSettled":
      return { ...state, chatMessages: markNoticeEntries(state.chatMessages, action.eventId, action.status) };
    case "historyMerged":
      return { ...state, chatMessages: mergeRemoteHistory(state.chatMessages, action.entries) };
    case "clearRefused":
      return { ...state, chatFeedback: TEXT_CLEAR_REFUSED };
    // Only the notices stay: the welcome goes too.
    case "localHistoryCleared":
      return { ...state, chatState: "ready", chatMessages: state.chatMessages.filter(isNoticeEntry) };
  }
}
