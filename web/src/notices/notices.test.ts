import { describe, expect, it } from "vitest";
import {
  noticeKindLabel,
  readNoticeEvents,
  suppressedUntil,
  usableAction,
  visibleNotices,
  DISMISS_FALLBACK_MS,
  SNOOZE_MS,
  type NoticeAction,
  type NoticeEvent,
} from "./notices";
import { notice } from "./notice-fixture";

const NOW = Date.parse("2026-03-02T12:00:00Z");

const action = (fields: Partial<NoticeAction>): NoticeAction => ({
  actionId: "act_1",
  kind: "snooze",
  label: "Adiar",
  riskLevel: "low",
  requiresConfirmation: false,
  ...fields,
});

describe("reading the poll's answer", () => {
  it("keeps the fields the page reads and takes a missing end as none", () => {
    const polled = { ...notice("evt_a"), contractVersion: 1, dueAt: null, source: "x" } as Record<string, unknown>;
    delete polled.expiresAt;
    polled.availableActions = [{ ...action({}), expiresAt: "2026-03-02T13:00:00Z" }];
    expect(readNoticeEvents([polled])).toEqual([notice("evt_a", { availableActions: [action({})] })]);
  });

  it.each<[string, unknown]>([
    ["not a list", { events: [] }],
    ["a notice without a title", [{ ...notice("evt_a"), title: undefined }]],
    ["a notice whose end is a number", [{ ...notice("evt_a"), expiresAt: 5 }]],
    ["an action whose confirmation is a text", [notice("evt_a", { availableActions: [{ ...action({}), requiresConfirmation: "no" } as never] })]],
  ])("refuses %s", (_name, answer) => {
    expect(readNoticeEvents(answer)).toBeNull();
  });
});

describe("the list after a poll", () => {
  it("forgets run-out suppressions, hides the others' notices and puts the newest first", () => {
    const suppressions = new Map([
      ["evt_old", NOW], // runs out now: shown again
      ["evt_hidden", NOW + 1],
    ]);
    const shown = visibleNotices(
      [
        notice("evt_undated", { createdAt: "ontem" }),
        notice("evt_old", { createdAt: "2026-03-01T09:00:00Z" }),
        notice("evt_hidden"),
        notice("evt_new", { createdAt: "2026-03-02T11:59:00Z" }),
      ],
      suppressions,
      NOW,
    );
    expect(shown.map((event) => event.eventId)).toEqual(["evt_new", "evt_old", "evt_undated"]);
    expect([...suppressions.keys()]).toEqual(["evt_hidden"]);
  });
});

describe("how long an applied action hides a notice", () => {
  it.each<[string, "snooze" | "dismiss", NoticeEvent | undefined, number]>([
    ["a snooze, whatever the notice's end", "snooze", notice("e", { expiresAt: "2026-03-05T00:00:00Z" }), NOW + SNOOZE_MS],
    ["a dismiss of a notice with a readable end", "dismiss", notice("e", { expiresAt: "2026-03-05T00:00:00Z" }), Date.parse("2026-03-05T00:00:00Z")],
    ["a dismiss of a notice whose end has passed", "dismiss", notice("e", { expiresAt: "2026-03-01T00:00:00Z" }), Date.parse("2026-03-01T00:00:00Z")],
    ["a dismiss of a notice with an unreadable end", "dismiss", notice("e", { expiresAt: "logo" }), NOW + DISMISS_FALLBACK_MS],
    ["a dismiss of a notice without an end", "dismiss", notice("e"), NOW + DISMISS_FALLBACK_MS],
    ["a dismiss of a notice no longer listed", "dismiss", undefined, NOW + DISMISS_FALLBACK_MS],
  ])("%s", (_name, kind, listed, until) => {
    expect(suppressedUntil(kind, listed, NOW)).toBe(until);
  });
});

describe("a notice's buttons and entry", () => {
  it.each<[string, NoticeAction[], string | null]>([
    ["the first low-risk action of the kind", [action({ actionId: "a1", riskLevel: "medium" }), action({ actionId: "a2" }), action({ actionId: "a3" })], "a2"],
    ["none that asks for confirmation", [action({ requiresConfirmation: true })], null],
    ["none of another kind", [action({ kind: "open" })], null],
  ])("snooze: %s", (_name, actions, actionId) => {
    expect(usableAction(notice("e", { availableActions: actions }), "snooze")?.actionId ?? null).toBe(actionId);
  });

  it.each([
    ["calendar_upcoming", "Agenda"],
    ["calendar_changed", "Agenda"],
    ["reminder_due", "Lembrete"],
    ["task_update", "Aviso"],
    ["toString", "Aviso"],
  ])("labels the kind %s as %s", (type, label) => {
    expect(noticeKindLabel(type)).toBe(label);
  });
});
