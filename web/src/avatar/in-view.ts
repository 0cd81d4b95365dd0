// A character nobody can see, scrolled out of the conversation, runs no motion at all: each of its
// endless motions would otherwise cost the engine a frame's work at every step however far off the
// screen it is, and a long conversation holds hundreds of them. One observer per scrolling box
// watches the characters inside it; the engine tells it when one comes within reach of the view and
// when it leaves. The mark is an attribute, not a class: React owns the class and rewrites it when
// the state changes.

export const OUT_OF_VIEW_ATTRIBUTE = "data-vorn-out-of-view";

// Characters start moving a little before they scroll in, so none is seen at rest on its way in.
const REACH = "96px";

// Observed against the window, a character inside a scrolling box would be clipped by that box
// before the reach is added, and the reach would never count: one is watched against the box that
// scrolls it, and the rest (the title bar's, the avatar window's) against the window.
const boxObservers = new WeakMap<Element, IntersectionObserver>();
let windowObserver: IntersectionObserver | null = null;
// The engine may skip a conversation's entry out of view (content-visibility in styles.css), and
// WebKit then tells everything inside it is out of view, however near the reach brings it: the
// characters scrolling in from above would come in still. The entry's own box is never skipped, so
// it is watched in its characters' stead, and what it tells holds for each of them.
const SKIPPABLE_ENTRY = ".vorn-messages > article";
const charactersOf = new WeakMap<Element, Set<Element>>();
// Those that want to know too, besides the mark: a character whose look follows the send.
const followers = new WeakMap<Element, (seen: boolean) => void>();

function scrollingBox(character: Element): Element | null {
  for (let box = character.parentElement; box; box = box.parentElement) {
    const { overflowY } = getComputedStyle(box);
    if (overflowY === "auto" || overflowY === "scroll") return box;
  }
  return null;
}

function newObserver(root: Element | null): IntersectionObserver {
  return new IntersectionObserver(
    (entries) => {
      for (const entry of entries) {
        for (const character of charactersOf.get(entry.target) ?? []) {
          character.toggleAttribute(OUT_OF_VIEW_ATTRIBUTE, !entry.isIntersecting);
          followers.get(character)?.(entry.isIntersecting);
        }
      }
    },
    { root, rootMargin: REACH },
  );
}

function observerFor(character: Element): IntersectionObserver | null {
  if (typeof IntersectionObserver === "undefined") return null;
  const root = scrollingBox(character);
  if (!root) {
    windowObserver ??= newObserver(null);
    return windowObserver;
  }
  let observer = boxObservers.get(root);
  if (!observer) {
    observer = newObserver(root);
    boxObservers.set(root, observer);
  }
  return observer;
}

// Until the observer first reports, a character counts as seen. The returned function stops watching
// it: an observer holds what it watches, and a cleared conversation must give its entries back.
// `onSeenChange` hears each change of the mark.
export function moveOnlyInView(character: Element, onSeenChange?: (seen: boolean) => void): () => void {
  const watcher = observerFor(character);
  if (!watcher) return () => undefined;
  if (onSeenChange) followers.set(character, onSeenChange);
  const target = character.closest(SKIPPABLE_ENTRY) ?? character;
  let characters = charactersOf.get(target);
  if (!characters) {
    characters = new Set();
    charactersOf.set(target, characters);
    watcher.observe(target);
  }
  characters.add(character);
  return () => {
    characters.delete(character);
    followers.delete(character);
    if (characters.size > 0) return;
    watcher.unobserve(target);
    charactersOf.delete(target);
  };
}
