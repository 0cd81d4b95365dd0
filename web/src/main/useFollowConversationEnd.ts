import { useEffect, useRef, type RefObject } from "react";
import { onlyNoticesMarked, type ChatMessage } from "../conversation/messages";

// The conversation's end stays in sight: on each change of the messages and whenever the chat view
// comes back (`chatShown` again), from another view or from the launcher. A notice taking the status
// of the user's action is no such change: the user has just acted on that notice, wherever it stands,
// and the view stays with it. Changes are measured from the last time the view followed (or had no
// reason to), so that one whose frame a later change cancelled is still followed.
export function useFollowConversationEnd(
  workspaceRef: RefObject<HTMLElement | null>,
  chatShown: boolean,
  chatMessages: readonly ChatMessage[],
  expanded: boolean,
): void {
  const followed = useRef({ chatShown, chatMessages, expanded });
  useEffect(() => {
    const before = followed.current;
    const now = { chatShown, chatMessages, expanded };
    const onlyMarked =
      before.chatShown === chatShown &&
      before.expanded === expanded &&
      onlyNoticesMarked(before.chatMessages, chatMessages);
    if (!chatShown || onlyMarked) {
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
  }, [workspaceRef, chatShown, chatMessages, expanded]);
}
