import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import type { ChatMessage } from "../conversation/messages";
import { MessageContent } from "./MessageContent";

const message = (fields: Partial<ChatMessage>): ChatMessage => ({
  id: "m",
  role: "vorn",
  content: "texto",
  createdAt: 0,
  ...fields,
});

// What a form of the content shows besides its text.
function shown(entry: ChatMessage, compact: boolean) {
  const markup = renderToStaticMarkup(createElement(MessageContent, { message: entry, compact }));
  return {
    container: /^<div class="([^"]+)"/.exec(markup)?.[1],
    delivery: /vorn-message__delivery--(\w+)/.exec(markup)?.[1] ?? null,
    copy: markup.includes("vorn-message-copy"),
  };
}

describe("message content", () => {
  it.each<[string, Partial<ChatMessage>, boolean, ReturnType<typeof shown>]>([
    ["a reply", {}, false, { container: "vorn-message__content", delivery: null, copy: true }],
    ["a reply, compact", {}, true, { container: "vorn-history-message__content", delivery: null, copy: false }],
    ["a blank reply", { content: " \n " }, false, { container: "vorn-message__content", delivery: null, copy: false }],
    ["a user message", { role: "user" }, false, { container: "vorn-message__content", delivery: null, copy: false }],
    [
      "a message awaiting its reply",
      { role: "user", delivery: "processing" },
      false,
      { container: "vorn-message__content", delivery: "processing", copy: false },
    ],
    [
      "a lost reply's message, compact",
      { role: "user", delivery: "uncertain" },
      true,
      { container: "vorn-history-message__content", delivery: null, copy: false },
    ],
  ])("%s", (_name, fields, compact, expected) => {
    expect(shown(message(fields), compact)).toEqual(expected);
  });

  it("puts each line in its own span, dropping the carriage return before a line feed", () => {
    const markup = renderToStaticMarkup(
      createElement(MessageContent, { message: message({ content: "um\r\n\ndois\r" }), compact: true }),
    );
    expect(markup).toBe('<div class="vorn-history-message__content"><p><span>um</span><br/><span></span><br/><span>dois\r</span></p></div>');
  });
});
