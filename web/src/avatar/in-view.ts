// A character nobody can see, scrolled out of the conversation, runs no motion at all: each of its
// endless motions would otherwise cost the engine a frame's work at every step however far off the
// screen it is, and a long conversation holds hundreds of them. One observer watches every
// character; the engine tells it when one comes within reach of the view and when it leaves.
// The mark is an attribute, not a class: React owns the class and rewrites it when the state changes.

export const OUT_OF_VIEW_ATTRIBUTE = "data-vorn-out-of-view";

// Characters start moving a little before they scroll in, so none is seen at rest on its way in.
const REACH = "96px";

let observer: IntersectionObserver | null = null;
// Those that want to know too, besides the mark: a character whose look follows the send.
const followers = new WeakMap<Element, (seen: boolean) => void>();

function sharedObserver(): IntersectionObserver | null {
  if (observer) return observer;
  if (typeof IntersectionObserver === "undefined") return null;
  observer = new IntersectionObserver(
    (entries) => {
      for (const entry of entries) {
        entry.target.toggleAttribute(OUT_OF_VIEW_ATTRIBUTE, !entry.isIntersecting);
        followers.get(entry.target)?.(entry.isIntersecting);
      }
    },
    { rootMargin: REACH },
  );
  return observer;
}

// Until the observer first reports, a character counts as seen. The returned function stops watching
// it: an observer holds what it watches, and a cleared conversation must give its entries back.
// `onSeenChange` hears each change of the mark.
export function moveOnlyInView(character: Element, onSeenChange?: (seen: boolean) => void): () => void {
  const watcher = sharedObserver();
  if (!watcher) return () => undefined;
  if (onSeenChange) followers.set(character, onSeenChange);
  watcher.observe(character);
  return () => {
    watcher.unobserve(character);
    followers.delete(character);
  };
}
