// The character breathes and pulses wherever it appears: in the title bar, on the launcher, beside
// each of the assistant's messages and in the avatar window. Each such motion only changes now and
// then (see the keyframes in styles.css), but every change is a frame for the engine to draw; two
// characters started a moment apart would change at different moments and double the frames. So
// every endless motion is set on one clock, the document's own, where the same motion stands at the
// same pose in every element; and a page nobody can see (its window closed to the tray, minimised
// or covered by other windows) keeps still until it is seen again.

import { OUT_OF_VIEW_ATTRIBUTE } from "./avatar/in-view";
import { isInsideShell, listenToEvent } from "./shell/shell";

const ENDLESS_MOTIONS: ReadonlySet<string> = new Set(["vorn-breathe", "vorn-glow"]);
export const UNSEEN_CLASS = "vorn-page--unseen";

function isEndlessMotion(animation: Animation): animation is CSSAnimation {
  return (
    "animationName" in animation &&
    ENDLESS_MOTIONS.has((animation as CSSAnimation).animationName) &&
    animation.effect?.getComputedTiming().iterations === Infinity
  );
}

function putOnTheDocumentClock(animations: readonly Animation[]): void {
  for (const animation of animations) {
    if (isEndlessMotion(animation) && animation.playState === "running" && animation.startTime !== 0) {
      animation.startTime = 0;
    }
  }
}

export function keepRestMotionCheap(doc: Document): void {
  const root = doc.documentElement;
  // The engine tells when the window is hidden or minimised; the shell, when it is covered.
  let covered = false;
  const followVisibility = () => {
    const unseen = covered || doc.visibilityState === "hidden";
    // Seen again, the class goes from the root and the observer below sets every motion back on
    // the clock.
    root.classList.toggle(UNSEEN_CLASS, unseen);
  };
  followVisibility();
  doc.addEventListener("visibilitychange", followVisibility);
  // A character added to the page, one whose state changes its motion or that comes into view, and
  // all of them when the page is seen again go on the clock before they are next drawn: observers
  // run before the next frame, and the engine reports a start only after it, which would show a new
  // character at its first pose for a frame. Listing the animations brings the styles up to date
  // first, so those resumed a moment ago already run when they are set on the clock.
  new MutationObserver((records) => {
    if (root.classList.contains(UNSEEN_CLASS)) return;
    for (const record of records) {
      const changed = record.type === "attributes" ? [record.target] : [...record.addedNodes];
      for (const node of changed) {
        if (node instanceof Element) putOnTheDocumentClock(node.getAnimations({ subtree: true }));
      }
    }
  }).observe(root, {
    childList: true,
    subtree: true,
    attributes: true,
    attributeFilter: ["class", OUT_OF_VIEW_ATTRIBUTE],
  });
  doc.addEventListener(
    "animationstart",
    (event) => {
      if (ENDLESS_MOTIONS.has(event.animationName) && event.target instanceof Element) {
        putOnTheDocumentClock(event.target.getAnimations());
      }
    },
    true,
  );
  if (isInsideShell()) {
    listenToEvent("vorn-window-covered", (payload) => {
      if (typeof payload === "boolean") {
        covered = payload;
        followVisibility();
      }
    }).catch(() => undefined);
  }
}
