import { describe, expect, it } from "vitest";
import type { LocalAttachment } from "../composer/attachments";
import { notice } from "../notices/notice-fixture";
import { mergeRemoteHistory, noticeEntry, type ChatMessage } from "./messages";
import {
  conversationReducer,
  initialConversation,
  TEXT_CLEAR_REFUSED,
  type ConversationAction,
  type ConversationState,
} from "./store";

const NOW = Date.parse("2026-03-02T12:00:00Z");

const entry = (id: string, fields: Partial<ChatMessage> = {}): ChatMessage => ({
  id,
  role: "vorn",
  content: id,
  createdAt: 0,
  ...fields,
});

const file = (id: string): LocalAttachment => ({
  id,
  name: `${id}.png`,
  size: 1,
  type: "image/png",
  file: {} as File,
  kind: "file",
});

const welcome = entry("welcome");
const pending = entry("pending-1", { role: "user", content: "oi", delivery: "processing" });
const noticeA = { ...noticeEntry(notice("evt_a"), 5), id: "notice-evt_a-5" };
const noticeB = { ...noticeEntry(notice("evt_b"), 6), id: "notice-evt_b-6" };
const reply = entry("vorn-2-reply", { content: "olá" });

const state = (fields: Partial<ConversationState> = {}): ConversationState => ({
  ...initialConversation(),
  chatMessages: [welcome],
  ...fields,
});

describe("the conversation's store", () => {
  it("starts with the welcome alone, ready, with nothing written", () => {
    const initial = initialConversation();
    expect(initial.chatMessages.map((message) => message.id)).toEqual(["welcome"]);
    expect(initial).toMatchObject({ chatState: "ready", chatFeedback: "", composerText: "", attachments: [], attachmentFeedback: "" });
  });

  it.each<[string, ConversationState, ConversationAction, ConversationState]>([
    ["a keystroke changes the text only", state(), { type: "composerTextChanged", text: "ol" }, state({ composerText: "ol" })],
    [
      "added files join the waiting ones with their status text",
      state({ attachments: [file("a")], attachmentFeedback: "antes" }),
      { type: "attachmentsAdded", added: [file("b")], feedback: "pronto" },
      state({ attachments: [file("a"), file("b")], attachmentFeedback: "pronto" }),
    ],
    [
      "files refused without a text keep the status text as it was",
      state({ attachmentFeedback: "antes" }),
      { type: "attachmentsAdded", added: [], feedback: null },
      state({ attachmentFeedback: "antes" }),
    ],
    [
      "a removed file leaves the others in their order",
      state({ attachments: [file("a"), file("b"), file("c")] }),
      { type: "attachmentRemoved", id: "b" },
      state({ attachments: [file("a"), file("c")] }),
    ],
    [
      "a refused send only says why",
      state({ composerText: "oi", attachments: [file("a")] }),
      { type: "sendRefused", feedback: "conecte" },
      state({ composerText: "oi", attachments: [file("a")], chatFeedback: "conecte" }),
    ],
    [
      "a started send empties the draft, appends the entry and thinks",
      state({ composerText: " oi ", attachments: [file("a")], attachmentFeedback: "pronto", chatFeedback: "antes" }),
      { type: "sendStarted", pending, feedback: "enviando" },
      state({ chatMessages: [welcome, pending], chatState: "thinking", chatFeedback: "enviando" }),
    ],
    [
      "a reply settles the pending entry where it stands and comes last",
      state({ chatMessages: [welcome, pending, noticeA], chatState: "thinking" }),
      { type: "replyReceived", pendingId: "pending-1", reply, feedback: "recebida" },
      state({
        chatMessages: [welcome, entry("pending-1", { role: "user", content: "oi" }), noticeA, reply],
        chatState: "thinking",
        chatFeedback: "recebida",
      }),
    ],
    [
      "a reply whose entry the remote history replaced is still appended",
      state({ chatMessages: [entry("remote-1")], chatState: "thinking" }),
      { type: "replyReceived", pendingId: "pending-1", reply, feedback: "recebida" },
      state({ chatMessages: [entry("remote-1"), reply], chatState: "thinking", chatFeedback: "recebida" }),
    ],
    [
      "a reply lost in transit keeps the entry as uncertain and the composer empty",
      state({ chatMessages: [welcome, pending], chatState: "thinking" }),
      { type: "sendUncertain", pendingId: "pending-1", feedback: "interrompida" },
      state({
        chatMessages: [welcome, { ...pending, delivery: "uncertain" }],
        chatState: "thinking",
        chatFeedback: "interrompida",
      }),
    ],
    [
      "a failed send takes the entry back into the composer",
      state({ chatMessages: [welcome, pending, noticeA], chatState: "thinking" }),
      {
        type: "sendFailed",
        pendingId: "pending-1",
        text: "oi",
        attachments: [file("a")],
        attachmentFeedback: "voltaram",
        feedback: "falhou",
      },
      state({
        chatMessages: [welcome, noticeA],
        chatState: "thinking",
        chatFeedback: "falhou",
        composerText: "oi",
        attachments: [file("a")],
        attachmentFeedback: "voltaram",
      }),
    ],
    ["an ended send is ready again", state({ chatState: "thinking" }), { type: "sendEnded" }, state()],
    ["a collapse is ready at once", state({ chatState: "thinking" }), { type: "collapsed" }, state()],
    [
      "arrived notices come last, each as its entry",
      state({ chatMessages: [welcome, pending] }),
      { type: "noticesArrived", events: [notice("evt_a"), notice("evt_b")], now: NOW },
      state({ chatMessages: [welcome, pending, noticeEntry(notice("evt_a"), NOW), noticeEntry(notice("evt_b"), NOW)] }),
    ],
    [
      "a settled notice marks every entry of it, in place",
      state({ chatMessages: [noticeA, welcome, noticeB, noticeA] }),
      { type: "noticeSettled", eventId: "evt_a", status: "snoozed" },
      state({
        chatMessages: [
          { ...noticeA, notice: { event: notice("evt_a"), status: "snoozed" } },
          welcome,
          noticeB,
          { ...noticeA, notice: { event: notice("evt_a"), status: "snoozed" } },
        ],
      }),
    ],
    [
      "merged history replaces every entry but the notices, a pending one too",
      state({ chatMessages: [welcome, noticeA, pending], chatState: "thinking" }),
      { type: "historyMerged", entries: [entry("remote-2"), entry("remote-1")] },
      state({ chatMessages: [entry("remote-2"), entry("remote-1"), noticeA], chatState: "thinking" }),
    ],
    [
      "clearing during a send is refused and removes nothing",
      state({ chatMessages: [welcome, pending], chatState: "thinking" }),
      { type: "clearRefused" },
      state({ chatMessages: [welcome, pending], chatState: "thinking", chatFeedback: TEXT_CLEAR_REFUSED }),
    ],
    [
      "clearing keeps only the notices with their status, the welcome goes too",
      state({
        chatMessages: [welcome, { ...noticeA, notice: { event: notice("evt_a"), status: "dismissed" } }, reply],
        chatState: "thinking",
        composerText: "rascunho",
      }),
      { type: "localHistoryCleared" },
      state({
        chatMessages: [{ ...noticeA, notice: { event: notice("evt_a"), status: "dismissed" } }],
        composerText: "rascunho",
      }),
    ],
  ])("%s", (_name, before, action, after) => {
    expect(conversationReducer(before, action)).toEqual(after);
  });

  it("leaves the entries' list itself alone while the draft or the send's state changes", () => {
    const before = state({ chatMessages: [welcome, pending], chatState: "thinking", attachments: [file("a")] });
    const drafts: ConversationAction[] = [
      { type: "composerTextChanged", text: "o" },
      { type: "attachmentsAdded", added: [file("b")], feedback: "pronto" },
      { type: "attachmentRemoved", id: "a" },
      { type: "sendRefused", feedback: "conecte" },
      { type: "sendEnded" },
      { type: "clearRefused" },
    ];
    drafts.forEach((action) => expect(conversationReducer(before, action).chatMessages).toBe(before.chatMessages));
  });
});

describe("conversation entries", () => {
  it("becomes an assistant entry with its title and body on two lines, dated by the notice or else by its arrival", () => {
    expect(noticeEntry(notice("evt_a"), NOW)).toEqual({
      id: `notice-evt_a-${NOW}`,
      role: "vorn",
      content: "Título\nCorpo",
      createdAt: Date.parse("2026-03-02T11:00:00Z"),
      notice: { event: notice("evt_a") },
    });
    expect(noticeEntry(notice("evt_a", { createdAt: "" }), NOW).createdAt).toBe(NOW);
  });

  it("puts the remote entries first and keeps of the local ones only the notices, in their order", () => {
    const local = (id: string, notice = false): ChatMessage => ({
      id,
      role: "vorn",
      content: id,
      createdAt: 0,
      ...(notice ? { notice: { event: {} as never, status: "snoozed" } } : {}),
    });
    const current = [local("welcome"), local("notice-b", true), local("pending-1"), local("notice-a", true)];
    const remote = [local("remote-2"), local("remote-1")];
    expect(mergeRemoteHistory(current, remote).map((entry) => entry.id)).toEqual([
      "remote-2",
      "remote-1",
      "notice-b",
      "notice-a",
    ]);
  });
});
