// An entry out of view is neither laid out nor drawn (content-visibility in styles.css), at the size
// it last had when it was. Until it has been laid out once it has no such size, only an estimate: an
// entry added far from the view (the history read at start) would change the conversation's height
// when it first came into view, and the view would no longer end at the conversation's end. So an
// entry may be skipped only once it has been laid out; one observer notes that for all of them.
// The mark is an attribute, not a class: React owns the class.

export const LAID_OUT_ATTRIBUTE = "data-vorn-laid-out";

let observer: ResizeObserver | null = null;

function sharedObserver(): ResizeObserver | null {
  if (observer) return observer;
  if (typeof ResizeObserver === "undefined") return null;
  const watcher = new ResizeObserver((entries) => {
    for (const { target } of entries) {
      target.setAttribute(LAID_OUT_ATTRIBUTE, "");
      watcher.unobserve(target);
    }
  });
  observer = watcher;
  return observer;
}

// The returned function stops watching an entry that goes before it was laid out.
export function markOnceLaidOut(entry: Element): () => void {
  const watcher = sharedObserver();
  if (!watcher) return () => undefined;
  watcher.observe(entry);
  return () => watcher.unobserve(entry);
}
