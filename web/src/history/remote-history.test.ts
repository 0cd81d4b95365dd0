import { describe, expect, it } from "vitest";
import type { ChatMessage } from "../conversation/messages";
import { readRemoteHistory, toHistoryEntry } from "./remote-history";

const READ_AT = Date.parse("2026-03-02T12:00:00Z");

describe("remote history", () => {
  it.each<[string, object, Partial<ChatMessage>]>([
    ["an assistant message", { role: "assistant", createdAt: "2026-03-01T08:30:00Z" }, { role: "vorn", createdAt: Date.parse("2026-03-01T08:30:00Z") }],
    ["a user message", { role: "user", createdAt: "2026-03-01T08:30:00Z" }, { role: "user" }],
    ["any other role, as the user's", { role: "system", createdAt: "" }, { role: "user" }],
    ["an unreadable time, as the time of the read", { role: "assistant", createdAt: "ontem à noite" }, { createdAt: READ_AT }],
  ])("converts %s", (_name, fields, expected) => {
    const entry = toHistoryEntry({ id: -7, content: "oi", role: "user", createdAt: "", ...fields }, READ_AT);
    expect(entry).toMatchObject({ id: "remote--7", content: "oi", ...expected });
  });

  it("reads only a list of whole messages", () => {
    const message = { id: 1, role: "user", content: "", createdAt: "" };
    expect(readRemoteHistory([message])).toEqual([message]);
    expect(readRemoteHistory({ messages: [message] })).toBeNull();
    expect(readRemoteHistory([{ ...message, id: "1" }])).toBeNull();
  });
});
