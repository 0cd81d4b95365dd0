import { describe, expect, it } from "vitest";
import { entryKeys } from "./message-keys";

describe("entry keys", () => {
  it("keeps unique ids and numbers each repeat of one, so no two entries share a key", () => {
    const ids = ["remote-1", "remote-9007199254740992", "remote-1", "remote-9007199254740992", "remote-1", "remote-1#1"];
    const keys = entryKeys(ids.map((id) => ({ id })));
    expect(keys.slice(0, 5)).toEqual(["remote-1", "remote-9007199254740992", "remote-1#1", "remote-9007199254740992#1", "remote-1#2"]);
    expect(new Set(keys).size).toBe(ids.length);
  });
});
