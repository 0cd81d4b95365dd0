import { useEffect, useRef, type RefObject } from "react";
import { onlyNoticesMarked, type ChatMessage } from "../conversation/messages";
import type { MainViewName } from "../views/MainView";

// The conversation's end stays in sight: on each change of the messages and whenever the chat view
// comes back, from another view or from the launcher. A notice taking the status of the user's action
// is no such change: the user has just acted on that notice, wherever it stands, and the view stays
// with it. Changes are measured from the last time the view followed (or had no reason to), so that
// one whose frame a later change cancelled is still followed.
export function useFollowConversationEnd(
  workspaceRef: RefObject<HTMLElement | null>,
  view: MainViewName,
  chatMessages: readonly ChatMessage[],
  expanded: boolean,
): void {
  const followed = useRef({ view, chatMessages, expanded });
  useEffect(() => {
    const before = followed.current;
    const now = { view, chatMessages, expanded };
    const onlyMarked =
      before.view === view && before.expanded === expanded && onlyNoticesMarked(before.chatMessages, chatMessages);
    if (view !== "chat" || onlyMarked) {
      followed.current = now;
      return;
    }
    const frame = requestAnimationFrame(() => {
      followed.current = now;
      const workspace = workspaceRef.current;
      if (workspace) {
        const reducedMotion = window.matchMedia("(prefers-reduced-motion: reduce)").matches;
        workspace.scrollTo({ top: workspace.scrollHeight, behavior: reducedMotion ? "auto" : "smooth" });
      }
    });
    return () => cancelAnimationFrame(frame);
  }, [workspaceRef, view, chatMessages, expanded]);
}
