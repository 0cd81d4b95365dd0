import type { LucideIcon } from "lucide-react";

// lucide marks every drawing with class names of its own ("lucide lucide-x"); the page keeps to its
// one naming rule (every class begins with "vorn-"), so the drawing gets ours in their place.
function replaceLibraryClasses(svg: SVGSVGElement | null) {
  svg?.setAttribute("class", "vorn-icon");
}

export function Icon({ icon: Drawing, size }: { icon: LucideIcon; size: number }) {
  return <Drawing ref={replaceLibraryClasses} size={size} aria-hidden="true" focusable="false" />;
}
