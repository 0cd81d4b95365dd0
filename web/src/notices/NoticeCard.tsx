import { formatEntryTime } from "../main/dates";
import { noticeKindLabel, usableAction, type NoticeActionName, type NoticeEvent, type NoticeStatus } from "./notices";

const STATUS_TEXTS: Record<NoticeStatus, string> = {
  snoozed: "Adiado por 10 minutos",
  dismissed: "Dispensado",
};

interface NoticeCardProps {
  event: NoticeEvent;
  status: NoticeStatus | undefined;
  busy: boolean;
  // What the user's last action on it came to, in words.
  outcome: string | undefined;
  onAction(eventId: string, actionId: string, action: NoticeActionName): void;
}

// A notice inside its conversation entry. Every text of it comes from the service and is shown as text.
export function NoticeCard({ event, status, busy, outcome, onAction }: NoticeCardProps) {
  const snooze = usableAction(event, "snooze");
  const dismiss = usableAction(event, "dismiss");
  return (
    <div className={`vorn-notice vorn-notice--${event.priority}`}>
      <span className="vorn-notice__label">{`Aviso · ${noticeKindLabel(event.type)}`}</span>
      <strong>{event.title}</strong>
      <p>{event.body}</p>
      <time dateTime={event.createdAt}>{formatEntryTime(event.createdAt)}</time>
      {status !== undefined ? (
        <p className="vorn-notice__status" role="status">
          {STATUS_TEXTS[status]}
        </p>
      ) : (
        (snooze || dismiss) && (
          <div className="vorn-notice__actions">
            {snooze && (
              <button type="button" disabled={busy} onClick={() => onAction(event.eventId, snooze.actionId, "snooze")}>
                {busy ? "Atualizando…" : snooze.label}
              </button>
            )}
            {dismiss && (
              <button
                type="button"
                className="is-quiet"
                disabled={busy}
                onClick={() => onAction(event.eventId, dismiss.actionId, "dismiss")}
              >
                {dismiss.label}
              </button>
            )}
          </div>
        )
      )}
      {outcome !== undefined && (
        <p className="vorn-proactive-status" role="status">
          {outcome}
        </p>
      )}
    </div>
  );
}
