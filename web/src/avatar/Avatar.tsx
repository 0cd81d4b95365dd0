import { useEffect, useRef, type CSSProperties } from "react";
import characterUrl from "../assets/vorn-character.png";
import { moveOnlyInView } from "./in-view";
import type { AvatarVisualState } from "./visual-state";

interface AvatarProps {
  size?: number;
  state?: AvatarVisualState;
  // Told when the character comes into view or leaves it; read once, when it is first drawn.
  onSeenChange?: (seen: boolean) => void;
}

// The assistant's character: the picture with a halo behind it and two orbits over it, all drawn at
// `--vorn-size`. Its look per state lives in the stylesheet (the `vorn-avatar--<state>` rules); one
// out of view keeps still (in-view.ts).
export function Avatar({ size = 52, state = "ready", onSeenChange }: AvatarProps) {
  const style = { "--vorn-size": `${size}px` } as CSSProperties;
  const element = useRef<HTMLSpanElement>(null);
  const seenChange = useRef(onSeenChange);
  useEffect(() => (element.current ? moveOnlyInView(element.current, seenChange.current) : undefined), []);
  return (
    <span ref={element} className={`vorn-avatar vorn-avatar--${state}`} style={style} aria-hidden="true">
      <span className="vorn-avatar__halo" />
      <img className="vorn-avatar__character" src={characterUrl} alt="" draggable={false} />
      <span className="vorn-avatar__orbit vorn-avatar__orbit--one" />
      <span className="vorn-avatar__orbit vorn-avatar__orbit--two" />
    </span>
  );
}
