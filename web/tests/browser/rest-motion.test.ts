import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { closePage, pageSession } from "./harness";

const session = pageSession();

const CONNECTED = {
  ok: {
    connection: "connected",
    browser: "opened",
    scopes: ["desktop:agent:full", "desktop:chat:write", "desktop:history:read"],
  },
};
const remote = (id: number, role: string, content: string) => ({ id, role, content, createdAt: "2026-03-01T14:05:00Z" });
// A conversation far longer than the window: thirty characters beside the assistant's messages.
const LONG_HISTORY = Array.from({ length: 60 }, (_, i) =>
  remote(i + 1, i % 2 === 0 ? "user" : "assistant", `mensagem ${i + 1}`),
);

// Each character of the conversation as the person sees it: on screen, or far from it (the ones just
// past the edge, about to scroll in, may go either way), with the names of its running motions.
const characters = (page: Page) =>
  page.evaluate(() => {
    const view = document.querySelector(".vorn-workspace")!.getBoundingClientRect();
    return [...document.querySelectorAll(".vorn-messages .vorn-avatar")].map((character) => {
      const box = character.getBoundingClientRect();
      const distance = Math.max(view.top - box.bottom, box.top - view.bottom);
      const motions = character
        .getAnimations({ subtree: true })
        .filter((animation) => animation.playState === "running")
        .map((animation) => (animation as CSSAnimation).animationName)
        .sort();
      return { place: distance < 0 ? "seen" : distance > 200 ? "far" : "near", motions };
    });
  });

// Holds once the characters on screen run exactly `seen` and those far from it run nothing.
async function onlySeenMove(page: Page, seen: string[]) {
  await expect
    .poll(async () => {
      const all = await characters(page);
      return {
        seen: all.some(({ place }) => place === "seen"),
        far: all.filter(({ place }) => place === "far").length >= 10,
        rule: all.every(({ place, motions }) =>
          place === "near" ? true : JSON.stringify(motions) === JSON.stringify(place === "seen" ? seen : []),
        ),
      };
    })
    .toEqual({ seen: true, far: true, rule: true });
}

// The long conversation in a window of its own, its history shown; a send is answered after `replyDelayMs`.
async function openLongConversation(replyDelayMs: number) {
  const opened = await session.open({
    windowLabel: "main",
    viewport: { width: 480, height: 640 },
    answers: {
      quorvane_connection_status: CONNECTED,
      read_quorvane_history: { ok: LONG_HISTORY },
      send_quorvane_message: { ok: { content: "Pronto" }, delayMs: replyDelayMs },
    },
  });
  await opened.page.waitForSelector(".vorn-messages .vorn-avatar");
  await opened.settle();
  return opened;
}

describe("the characters of a long conversation", () => {
  it("breathe, pulse and think only where a person can see them", async () => {
    const { page } = await openLongConversation(20_000);
    const workspace = page.locator(".vorn-workspace");

    await workspace.evaluate((element) => element.scrollTo(0, element.scrollHeight));
    await onlySeenMove(page, ["vorn-breathe", "vorn-glow"]);
    await workspace.evaluate((element) => element.scrollTo(0, 0));
    await onlySeenMove(page, ["vorn-breathe", "vorn-glow"]);

    // While the reply is awaited every character thinks, and those on screen show it.
    await page.fill("#vorn-message", "Olá");
    await page.keyboard.press("Enter");
    await page.waitForSelector(".vorn-message--thinking");
    await workspace.evaluate((element) => element.scrollTo(0, element.scrollHeight));
    await onlySeenMove(page, ["vorn-glow", "vorn-spin", "vorn-spin"]);
    await workspace.evaluate((element) => element.scrollTo(0, element.scrollHeight / 3));
    await onlySeenMove(page, ["vorn-glow", "vorn-spin", "vorn-spin"]);
    await closePage(page);
  });

  // The reach is measured from the workspace's edges, which clip the conversation, not the window's.
  // A character sits at its entry's foot, and the entry is watched in its stead: the character is put
  // far enough past the edge that its entry lies wholly outside the view too, so that only the reach
  // can bring it in, at the bottom edge as at the top.
  it.each(["bottom", "top"])("count as in view within 96 px past the workspace's %s edge", async (edge) => {
    const opened = await openLongConversation(0);
    const { page } = opened;
    const marked = (selector: string) =>
      page.locator(selector).evaluate((character) => character.hasAttribute("data-vorn-out-of-view"));
    // Puts the middle entry's character `gap` px past the chosen edge and names the characters
    // `gap` px and 400 px past it; tells how far past the edge the near one's entry lies.
    const place = (gap: number) =>
      page.evaluate(
        ({ gap, edge }) => {
          const workspace = document.querySelector(".vorn-workspace")!;
          const characters = [...document.querySelectorAll(".vorn-messages .vorn-avatar")];
          characters.forEach((character) => character.removeAttribute("data-test-place"));
          const middle = characters[Math.floor(characters.length / 2)]!;
          const view = workspace.getBoundingClientRect();
          const box = middle.getBoundingClientRect();
          workspace.scrollTop += edge === "bottom" ? box.top - view.bottom - gap : box.bottom - view.top + gap;
          const past = (element: Element) => {
            const { top, bottom } = element.getBoundingClientRect();
            return edge === "bottom" ? top - view.bottom : view.top - bottom;
          };
          middle.setAttribute("data-test-place", "near");
          characters.find((character) => past(character) > 400)?.setAttribute("data-test-place", "far");
          return past(middle.closest("article")!);
        },
        { gap, edge },
      );

    // First well out of reach, so that the mark has been set and has to be taken off again.
    await place(300);
    await expect.poll(() => marked('[data-test-place="near"]')).toBe(true);
    expect(await place(64)).toBeGreaterThan(0);
    await expect.poll(() => marked('[data-test-place="near"]')).toBe(false);
    await expect.poll(() => marked('[data-test-place="far"]')).toBe(true);
    // The title bar's character is in no scrolling box: the window is its view.
    expect(await marked(".vorn-titlebar .vorn-avatar")).toBe(false);
    await closePage(page);
  });

  // Each change to an entry is style and layout work for the engine: a send that changed every
  // character's look cost as much as the conversation is long.
  it("leave the characters out of view untouched when a send starts and ends", async () => {
    const opened = await openLongConversation(0);
    const { page } = opened;
    await page.locator(".vorn-workspace").evaluate((element) => element.scrollTo(0, element.scrollHeight));
    await onlySeenMove(page, ["vorn-breathe", "vorn-glow"]);

    // Every change to the far characters and to their entries from here on.
    await page.evaluate(() => {
      const view = document.querySelector(".vorn-workspace")!.getBoundingClientRect();
      const far = [...document.querySelectorAll(".vorn-messages > article")].filter((entry) => {
        const box = entry.getBoundingClientRect();
        return view.top - box.bottom > 200;
      });
      const record = ((globalThis as { __farChanges?: string[] }).__farChanges = [] as string[]);
      const watch = new MutationObserver((changes) =>
        changes.forEach((change) => record.push(`${change.type} ${(change.target as Element).className ?? ""}`)),
      );
      far.forEach((entry) =>
        watch.observe(entry, { subtree: true, childList: true, attributes: true, characterData: true }),
      );
      (globalThis as { __farCount?: number }).__farCount = far.length;
    });
    expect(await page.evaluate(() => (globalThis as { __farCount?: number }).__farCount)).toBeGreaterThanOrEqual(10);

    await page.fill("#vorn-message", "Olá");
    await page.keyboard.press("Enter");
    await page.waitForSelector(".vorn-message--thinking", { state: "detached" });
    await page.waitForFunction(() =>
      [...document.querySelectorAll(".vorn-messages > article")].some((entry) => entry.textContent?.includes("Pronto")),
    );
    await opened.settle();
    expect(await page.evaluate(() => (globalThis as { __farChanges?: string[] }).__farChanges)).toEqual([]);
    await closePage(page);
  });
});
