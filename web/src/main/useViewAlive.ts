import { useEffect, useRef, type RefObject } from "react";

// True while the view is on screen. Answers to calls the view started are applied only while it
// holds, so an answer that arrives after the view went away changes nothing. It is a ref rather than
// a flag captured per effect run because strict mode undoes and redoes effects once at mount: the
// answers to a start made in the first run must still land.
export function useViewAlive(): RefObject<boolean> {
  const alive = useRef(false);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);
  return alive;
}
