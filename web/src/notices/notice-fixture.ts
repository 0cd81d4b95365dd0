import type { NoticeEvent } from "./notices";

// A notice as the unit tests poll it: one hour old, without an end or actions unless told.
export const notice = (eventId: string, fields: Partial<NoticeEvent> = {}): NoticeEvent => ({
  eventId,
  type: "reminder_due",
  title: "Título",
  body: "Corpo",
  priority: "normal",
  createdAt: "2026-03-02T11:00:00Z",
  expiresAt: null,
  availableActions: [],
  ...fields,
});
