import { describe, expect, it } from "vitest";
import { isArchived, readContinuityEntries, readUnifiedEntries, usableHandoffId, type RecentWorkEntry } from "./recent-work";

const entry: RecentWorkEntry = { title: "Viagem", originChannel: "web", approvalState: "none", updatedAt: "" };

describe("task ids the page may act on", () => {
  it.each<[string, number | undefined, number | null]>([
    ["an ordinary id", 42, 42],
    ["the largest id a number holds exactly", Number.MAX_SAFE_INTEGER, Number.MAX_SAFE_INTEGER],
    // JSON.parse("9007199254740993") gives 2^53: the service's task is not the one the page would name.
    ["an id past 2^53", JSON.parse("9007199254740993") as number, null],
    ["a far larger id", JSON.parse("9223372036854775807") as number, null],
    ["zero", 0, null],
    ["a negative id", -3, null],
    ["a fraction", 1.5, null],
    ["no id (the unified history)", undefined, null],
  ])("%s", (_name, handoffId, usable) => {
    expect(usableHandoffId(handoffId === undefined ? entry : { ...entry, handoffId })).toBe(usable);
  });
});

describe("reading the recent work", () => {
  it("takes the timeline's list with its ids, and the unified history's entries without them", () => {
    const listed = { ...entry, handoffId: 7, expiresAt: "" };
    expect(readContinuityEntries([listed])).toEqual([{ ...entry, handoffId: 7 }]);
    expect(readUnifiedEntries({ protocol: "p", continuity: { mode: "m", entries: [{ ...entry, expiresAt: "" }] } })).toEqual([
      entry,
    ]);
  });

  it.each<[string, () => unknown]>([
    ["a timeline entry without an id", () => readContinuityEntries([entry])],
    ["a timeline that is not a list", () => readContinuityEntries({ continuity: { entries: [] } })],
    ["a unified history without its entries", () => readUnifiedEntries({ continuity: {} })],
    ["a unified entry without a title", () => readUnifiedEntries({ continuity: { entries: [{ ...entry, title: null }] } })],
  ])("counts %s as a failed read", (_name, read) => {
    expect(read()).toBeNull();
  });

  it.each<[unknown, boolean]>([
    [{ status: "archived" }, true],
    [{ status: "skipped" }, false],
    [{ status: "Archived" }, false],
    ["archived", false],
    [null, false],
  ])("archive answer %j is done: %s", (answer, done) => {
    expect(isArchived(answer)).toBe(done);
  });
});
