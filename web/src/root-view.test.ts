import { describe, expect, it } from "vitest";
import { chooseRootView } from "./root-view";

describe("root view choice", () => {
  it.each([
    { insideShell: true, label: "avatar", view: "avatar" },
    { insideShell: true, label: "main", view: "main" },
    { insideShell: true, label: "Avatar", view: "main" },
    { insideShell: true, label: "avatar ", view: "main" },
    { insideShell: true, label: "", view: "main" },
    { insideShell: false, label: "avatar", view: "main" },
    { insideShell: false, label: null, view: "main" },
  ])("inside=$insideShell label=$label shows $view", ({ insideShell, label, view }) => {
    expect(chooseRootView(insideShell, label)).toBe(view);
  });
});
