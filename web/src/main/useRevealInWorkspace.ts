import { useEffect, useRef, type RefObject } from "react";

// The workspace follows the conversation's end, but what the user's own action puts above the
// conversation (a panel, a banner) would then sit out of view, and what the user acted on inside it
// must stay in sight with its result. Whenever `trigger` changes to anything but null or false, the
// first element matching `selector` in the workspace is scrolled into view. Called after the view's
// scroll to the end, its frame comes after that one and has the last word.
export function useRevealInWorkspace(
  workspaceRef: RefObject<HTMLElement | null>,
  selector: string,
  trigger: unknown,
): void {
  const previous = useRef(trigger);
  useEffect(() => {
    const changed = !Object.is(previous.current, trigger);
    previous.current = trigger;
    if (!changed || trigger === null || trigger === false) {
      return;
    }
    const frame = requestAnimationFrame(() => {
      const reducedMotion = window.matchMedia("(prefers-reduced-motion: reduce)").matches;
      workspaceRef.current
        ?.querySelector(selector)
        ?.scrollIntoView({ block: "nearest", behavior: reducedMotion ? "auto" : "smooth" });
    });
    return () => cancelAnimationFrame(frame);
  }, [workspaceRef, selector, trigger]);
}
