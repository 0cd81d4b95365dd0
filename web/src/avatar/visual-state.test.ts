import { describe, expect, it } from "vitest";
import { deriveAvatarVisualState, hasNoticeConnectionError, isAvatarVisualState, type ChatState } from "./visual-state";

describe("visual state membership", () => {
  it.each([
    ["ready", true],
    ["thinking", true],
    ["listening", true],
    ["attention", true],
    ["error", true],
    ["Ready", false],
    ["ready ", false],
    ["", false],
    [null, false],
    [1, false],
    [{ state: "ready" }, false],
    [["ready"], false],
  ])("%j is a visual state: %s", (value, expected) => {
    expect(isAvatarVisualState(value)).toBe(expected);
  });
});

describe("derived visual state", () => {
  it.each<[ChatState, boolean, boolean, string]>([
    ["ready", false, false, "ready"],
    ["ready", false, true, "attention"],
    ["ready", true, false, "error"],
    ["ready", true, true, "error"],
    ["thinking", false, false, "thinking"],
    ["thinking", true, true, "thinking"],
    ["thinking", false, true, "thinking"],
  ])("chat %s, connection error %s, unseen notice %s gives %s", (chat, error, unseen, expected) => {
    expect(deriveAvatarVisualState(chat, error, unseen)).toBe(expected);
  });

  it.each([
    [true, 0, false],
    [true, 1, false],
    [true, 2, true],
    [true, 7, true],
    // Losing the notice scope clears the error although the count keeps its value.
    [false, 2, false],
  ])("notices readable %s with %i failures in a row is a connection error: %s", (canRead, failures, expected) => {
    expect(hasNoticeConnectionError(canRead, failures)).toBe(expected);
  });
});
