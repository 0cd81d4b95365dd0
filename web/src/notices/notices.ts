import { readDate } from "../main/dates";
import { asRecord } from "../main/status";

// One action the service offers on a notice.
export interface NoticeAction {
  actionId: string;
  kind: string;
  label: string;
  riskLevel: string;
  requiresConfirmation: boolean;
}

// A notice as the poll answers it: the fields the page reads.
export interface NoticeEvent {
  eventId: string;
  type: string;
  title: string;
  body: string;
  priority: string;
  createdAt: string;
  expiresAt: string | null;
  availableActions: NoticeAction[];
}

export type NoticeActionName = "snooze" | "dismiss";
export type NoticeStatus = "snoozed" | "dismissed";
export type NoticeLoadState = "empty" | "loading" | "success" | "error";
// What became of an action on a notice, in words, and the notice it was taken on.
export interface NoticeOutcome {
  eventId: string;
  text: string;
}

export const NOTICE_POLL_INTERVAL_MS = 30_000;
export const SNOOZE_MS = 600_000;
// How long a dismissed notice stays away when the service gave no readable end.
export const DISMISS_FALLBACK_MS = 86_400_000;

export const TEXT_POLL_FAILED = "Não foi possível verificar avisos agora.";
export const TEXT_CHECKING = "Verificando avisos…";
export const TEXT_ACTION_STALE = "Este aviso expirou ou já foi atualizado. Recarregando a lista.";
export const TEXT_ACTION_FAILED = "Não foi possível atualizar o aviso. Ele continua disponível.";
export const TEXT_SNOOZED = "Aviso adiado por 10 minutos.";
export const TEXT_DISMISSED = "Aviso dispensado.";

const isText = (value: unknown): value is string => typeof value === "string";

function readAction(value: unknown): NoticeAction | null {
  const action = asRecord(value);
  if (
    action === null ||
    !isText(action.actionId) ||
    !isText(action.kind) ||
    !isText(action.label) ||
    !isText(action.riskLevel) ||
    typeof action.requiresConfirmation !== "boolean"
  ) {
    return null;
  }
  const { actionId, kind, label, riskLevel, requiresConfirmation } = action;
  return { actionId, kind, label, riskLevel, requiresConfirmation };
}

function readEvent(value: unknown): NoticeEvent | null {
  const event = asRecord(value);
  if (event === null) {
    return null;
  }
  const { eventId, type, title, body, priority, createdAt, expiresAt, availableActions } = event;
  if (
    !isText(eventId) ||
    !isText(type) ||
    !isText(title) ||
    !isText(body) ||
    !isText(priority) ||
    !isText(createdAt) ||
    !(expiresAt === undefined || expiresAt === null || isText(expiresAt)) ||
    !Array.isArray(availableActions)
  ) {
    return null;
  }
  const actions = availableActions.map(readAction);
  if (actions.some((action) => action === null)) {
    return null;
  }
  return {
    eventId,
    type,
    title,
    body,
    priority,
    createdAt,
    expiresAt: expiresAt ?? null,
    availableActions: actions as NoticeAction[],
  };
}

// The poll's notices, or null when the answer is not a list of them (read like a failed poll).
export function readNoticeEvents(answer: unknown): NoticeEvent[] | null {
  if (!Array.isArray(answer)) {
    return null;
  }
  const events = answer.map(readEvent);
  return events.some((event) => event === null) ? null : (events as NoticeEvent[]);
}

export function noticeKindLabel(type: string): string {
  switch (type) {
    case "calendar_upcoming":
    case "calendar_changed":
      return "Agenda";
    case "reminder_due":
      return "Lembrete";
    default:
      return "Aviso";
  }
}

// Only a low-risk action that asks for no confirmation gets a button.
export function usableAction(event: NoticeEvent, kind: NoticeActionName): NoticeAction | null {
  return (
    event.availableActions.find(
      (action) => action.kind === kind && action.riskLevel === "low" && !action.requiresConfirmation,
    ) ?? null
  );
}

// Forgets the suppressions that have run out, then keeps the notices no suppression hides, newest
// first. A notice whose time cannot be read goes last.
export function visibleNotices(
  events: readonly NoticeEvent[],
  suppressions: Map<string, number>,
  now: number,
): NoticeEvent[] {
  for (const [eventId, until] of suppressions) {
    if (until <= now) {
      suppressions.delete(eventId);
    }
  }
  const createdAt = (event: NoticeEvent) => readDate(event.createdAt) ?? -Infinity;
  return events
    .filter((event) => (suppressions.get(event.eventId) ?? 0) <= now)
    .sort((a, b) => {
      const [newer, older] = [createdAt(b), createdAt(a)];
      return newer === older ? 0 : newer > older ? 1 : -1;
    });
}

// Until when an applied action keeps the notice out of the list. `listed` is the notice as the
// current list holds it, if it still does.
export function suppressedUntil(action: NoticeActionName, listed: NoticeEvent | undefined, now: number): number {
  if (action === "snooze") {
    return now + SNOOZE_MS;
  }
  const expiresAt = listed?.expiresAt == null ? null : readDate(listed.expiresAt);
  return expiresAt ?? now + DISMISS_FALLBACK_MS;
}
