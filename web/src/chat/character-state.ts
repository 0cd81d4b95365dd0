import type { ChatState } from "../avatar/visual-state";

// The send's state as the conversation's characters follow it. A character follows it only while it
// is in view (EntryCharacter): a send then changes the handful a person can see, not the hundreds
// scrolled away, which would each be drawn again for a look nobody sees.
export interface CharacterStateSource {
  read(): ChatState;
  subscribe(listener: () => void): () => void;
  set(state: ChatState): void;
}

export function characterStateSource(initial: ChatState): CharacterStateSource {
  let state = initial;
  const listeners = new Set<() => void>();
  return {
    read: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    set(next) {
      if (next === state) return;
      state = next;
      listeners.forEach((listener) => listener());
    },
  };
}
