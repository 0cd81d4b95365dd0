import type { ChatMessage } from "../conversation/messages";
import { readDate } from "../main/dates";
import { asRecord } from "../main/status";

// One message of the account's remote history, as `read_quorvane_history` answers it.
export interface RemoteHistoryMessage {
  id: number;
  role: string;
  content: string;
  createdAt: string;
}

function isRemoteHistoryMessage(value: unknown): value is RemoteHistoryMessage {
  const message = asRecord(value);
  return (
    message !== null &&
    typeof message.id === "number" &&
    typeof message.role === "string" &&
    typeof message.content === "string" &&
    typeof message.createdAt === "string"
  );
}

// The answer's messages, or null when it is not a list of them (read like a failure).
export function readRemoteHistory(answer: unknown): RemoteHistoryMessage[] | null {
  return Array.isArray(answer) && answer.every(isRemoteHistoryMessage) ? answer : null;
}

// `readAt` stands in for a time that cannot be read.
export function toHistoryEntry(message: RemoteHistoryMessage, readAt: number): ChatMessage {
  return {
    id: `remote-${message.id}`,
    role: message.role === "assistant" ? "vorn" : "user",
    content: message.content,
    createdAt: readDate(message.createdAt) ?? readAt,
  };
}
