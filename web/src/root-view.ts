export type RootView = "avatar" | "main";

// The avatar window is the only one with a view of its own; any other label, or no shell at all,
// gets the main view.
export function chooseRootView(insideShell: boolean, windowLabel: string | null): RootView {
  return insideShell && windowLabel === "avatar" ? "avatar" : "main";
}
