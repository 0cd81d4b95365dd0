import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import type { ConversationDispatch } from "../conversation/store";
import { readAvatarNoticeReaction } from "../main/notice-preference";
import { invokeCommand } from "../shell/shell";
import {
  readNoticeEvents,
  suppressedUntil,
  visibleNotices,
  NOTICE_POLL_INTERVAL_MS,
  TEXT_ACTION_FAILED,
  TEXT_ACTION_STALE,
  TEXT_DISMISSED,
  TEXT_SNOOZED,
  type NoticeActionName,
  type NoticeEvent,
  type NoticeLoadState,
  type NoticeOutcome,
} from "./notices";

interface NoticePollContext {
  canReadNotices: boolean;
  alive: RefObject<boolean>;
  dispatch: ConversationDispatch;
}

// The account's notices, polled every 30 seconds while the connection lets the page read them: each
// one not seen before becomes a conversation entry, and snoozed or dismissed ones stay out of the list
// for as long as the action said.
export function useNoticePoll({ canReadNotices, alive, dispatch }: NoticePollContext) {
  const [hasUnseenNotice, setHasUnseenNotice] = useState(false);
  const [noticeLoadState, setNoticeLoadState] = useState<NoticeLoadState>("empty");
  // The last action's text, shown on the notice it was taken on, until the next poll answers.
  const [noticeOutcome, setNoticeOutcome] = useState<NoticeOutcome | null>(null);
  const [noticeFailureCount, setNoticeFailureCount] = useState(0);
  const [noticeReloadCount, setNoticeReloadCount] = useState(0);
  const [busyEventId, setBusyEventId] = useState<string | null>(null);
  // The notices on the list: only the poll and the action handler read them, never a render.
  const noticeEventsRef = useRef<NoticeEvent[]>([]);
  const seenNoticeIds = useRef(new Set<string>());
  const noticeSuppressions = useRef(new Map<string, number>());
  // Shared by every run of the loop: a restart that finds a poll outstanding waits for the next tick.
  const pollInFlight = useRef(false);

  useEffect(() => {
    if (!canReadNotices) {
      noticeEventsRef.current = [];
      noticeSuppressions.current.clear();
      seenNoticeIds.current.clear();
      setNoticeLoadState("empty");
      setNoticeOutcome(null);
      return;
    }
    let stopped = false;

    function receive(answer: unknown) {
      const polled = readNoticeEvents(answer);
      if (polled === null) {
        fail();
        return;
      }
      const now = Date.now();
      const shown = visibleNotices(polled, noticeSuppressions.current, now);
      noticeEventsRef.current = shown;
      setNoticeLoadState(shown.length > 0 ? "success" : "empty");
      setNoticeFailureCount(0);
      setNoticeOutcome(null);
      const fresh = shown.filter((event) => !seenNoticeIds.current.has(event.eventId));
      if (fresh.length === 0) {
        return;
      }
      fresh.forEach((event) => seenNoticeIds.current.add(event.eventId));
      if (!document.hasFocus()) {
        setHasUnseenNotice(true);
      }
      dispatch({ type: "noticesArrived", events: fresh, now });
      if (readAvatarNoticeReaction()) {
        invokeCommand("notify_avatar_notice", {}).catch(() => undefined);
      }
    }

    function fail() {
      setNoticeLoadState("error");
      setNoticeFailureCount((count) => count + 1);
      setNoticeOutcome(null);
    }

    function pollNotices() {
      if (stopped || pollInFlight.current) {
        return;
      }
      pollInFlight.current = true;
      if (noticeEventsRef.current.length === 0) {
        setNoticeLoadState("loading");
      }
      invokeCommand("poll_quorvane_proactive_events", {})
        .then(
          (answer) => {
            if (!stopped) {
              receive(answer);
            }
          },
          () => {
            if (!stopped) {
              fail();
            }
          },
        )
        .finally(() => {
          pollInFlight.current = false;
        });
    }

    pollNotices();
    const timer = setInterval(pollNotices, NOTICE_POLL_INTERVAL_MS);
    return () => {
      stopped = true;
      clearInterval(timer);
    };
    // `dispatch` never changes: the loop restarts on the other two only.
  }, [canReadNotices, noticeReloadCount, dispatch]);

  // Showing and focusing the window counts as having seen the notices; hiding it does not.
  useEffect(() => {
    const clearWhenFocused = () => {
      if (document.hasFocus()) {
        setHasUnseenNotice(false);
      }
    };
    window.addEventListener("focus", clearWhenFocused);
    document.addEventListener("visibilitychange", clearWhenFocused);
    return () => {
      window.removeEventListener("focus", clearWhenFocused);
      document.removeEventListener("visibilitychange", clearWhenFocused);
    };
  }, []);

  // Kept the same across renders while the poll's conditions hold, so that the conversation's
  // entries need not render again on every change of the page.
  const applyNoticeAction = useCallback(
    (eventId: string, actionId: string, action: NoticeActionName) => {
      if (!canReadNotices) {
        return;
      }
      setBusyEventId(eventId);
      invokeCommand("apply_quorvane_proactive_action", { eventId, actionId, action })
        .then(
          (applied) => {
            if (!alive.current) {
              return;
            }
            if (applied === false) {
              setNoticeOutcome({ eventId, text: TEXT_ACTION_STALE });
              setNoticeReloadCount((count) => count + 1);
              return;
            }
            if (applied !== true) {
              setNoticeOutcome({ eventId, text: TEXT_ACTION_FAILED });
              return;
            }
            const now = Date.now();
            const listed = noticeEventsRef.current.find((event) => event.eventId === eventId);
            noticeSuppressions.current.set(eventId, suppressedUntil(action, listed, now));
            const remaining = noticeEventsRef.current.filter((event) => event.eventId !== eventId);
            noticeEventsRef.current = remaining;
            setNoticeLoadState(remaining.length > 0 ? "success" : "empty");
            setNoticeOutcome({ eventId, text: action === "snooze" ? TEXT_SNOOZED : TEXT_DISMISSED });
            if (action === "snooze") {
              // Back after the ten minutes as a new conversation entry.
              seenNoticeIds.current.delete(eventId);
            }
            dispatch({ type: "noticeSettled", eventId, status: action === "snooze" ? "snoozed" : "dismissed" });
          },
          () => {
            if (alive.current) {
              setNoticeOutcome({ eventId, text: TEXT_ACTION_FAILED });
            }
          },
        )
        .finally(() => {
          if (alive.current) {
            setBusyEventId(null);
          }
        });
    },
    [canReadNotices, alive, dispatch],
  );

  return {
    hasUnseenNotice,
    noticeLoadState,
    noticeOutcome,
    noticeFailureCount,
    busyEventId,
    retryNotices: () => setNoticeReloadCount((count) => count + 1),
    applyNoticeAction,
  };
}
