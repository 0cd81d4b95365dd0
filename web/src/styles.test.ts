import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";

const STYLESHEET = readFileSync(new URL("./styles.css", import.meta.url), "utf8");

interface StyleSelector {
  selector: string;
  // The at-rules the selector's rule sits in, outermost first.
  within: string[];
}

// Every selector of every rule, with the at-rules around it. Enough for this stylesheet: no braces
// in strings.
function selectors(css: string): StyleSelector[] {
  const found: StyleSelector[] = [];
  const open: string[] = [];
  let text = "";
  for (const character of css.replace(/\/\*[\s\S]*?\*\//g, "")) {
    if (character === "{") {
      const head = text.trim();
      if (!head.startsWith("@")) {
        const within = open.filter((block) => block.startsWith("@"));
        for (const selector of head.split(",")) found.push({ selector: selector.trim(), within });
      }
      open.push(head);
      text = "";
    } else if (character === "}") {
      open.pop();
      text = "";
    } else {
      text += character;
    }
  }
  return found;
}

describe("the stylesheet", () => {
  it("gives no style to every element's ::before or ::after while the characters move", () => {
    // Such a rule has the engine work out both pseudo-elements of every element at each step of the
    // resting motions and keep the results: the page's memory grows all day at rest.
    const everyPseudoElement = /^\*?::?(before|after)$/;
    const offending = selectors(STYLESHEET).filter(
      ({ selector, within }) =>
        everyPseudoElement.test(selector) && !within.some((block) => /prefers-reduced-motion:\s*reduce/.test(block)),
    );
    expect(offending).toEqual([]);
  });

  it("finds the rules inside at-rules too", () => {
    expect(selectors("@media (x) { a::before, b { c: d; } } *::after { e: f; }")).toEqual([
      { selector: "a::before", within: ["@media (x)"] },
      { selector: "b", within: ["@media (x)"] },
      { selector: "*::after", within: [] },
    ]);
  });
});
