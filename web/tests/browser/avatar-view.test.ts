import { describe, expect, it } from "vitest";
import { closePage, pageSession, type OpenedPage, type PageOptions } from "./harness";

const session = pageSession();

const VIEW = "main.vorn-avatar-float";
const BUTTON = ".vorn-avatar-float__button";

async function openAvatar(options: Partial<PageOptions> = {}): Promise<OpenedPage> {
  const opened = await session.open({
    windowLabel: "avatar",
    viewport: { width: 96, height: 108 },
    ...options,
  });
  await opened.page.waitForSelector(BUTTON);
  // Both of the avatar's subscriptions are made before the test sends anything.
  await expect
    .poll(
      async () =>
        (await opened.calls()).filter(
          (call) => call.operation === "listen" && String(call.args.event).startsWith("vorn-avatar-"),
        ).length,
    )
    .toBe(2);
  return opened;
}

const characterState = (opened: OpenedPage) =>
  opened.page.locator(`${BUTTON} .vorn-avatar`).evaluate((avatar) => avatar.className);

async function commandNames(opened: OpenedPage): Promise<string[]> {
  return (await opened.calls()).filter((call) => call.kind === "command").map((call) => call.name ?? "");
}

async function dragStarts(opened: OpenedPage): Promise<number> {
  return (await opened.calls()).filter((call) => call.operation === "start_dragging").length;
}

// Presses the primary button in the middle of the character, moves by (dx, dy) and lets go.
async function pressMoveRelease(opened: OpenedPage, dx: number, dy: number) {
  const box = await opened.page.locator(BUTTON).boundingBox();
  const x = box!.x + box!.width / 2;
  const y = box!.y + box!.height / 2;
  await opened.page.mouse.move(x, y);
  await opened.page.mouse.down();
  await opened.page.mouse.move(x + dx, y + dy);
  await opened.page.mouse.up();
}

describe("avatar view", () => {
  it("lays out the character, its names and its help for assistive technology", async () => {
    const opened = await openAvatar();
    const { page } = opened;
    expect(await page.locator(VIEW).getAttribute("aria-label")).toBe("Acesso flutuante local do Tavra Bot");
    const button = page.locator(BUTTON);
    expect(await button.getAttribute("aria-label")).toBe("Abrir Tavra Bot");
    expect(await button.getAttribute("title")).toBe("Clique para abrir · arraste para reposicionar");
    expect(await button.getAttribute("aria-describedby")).toBe("vorn-avatar-float-help");
    expect(await page.locator("#vorn-avatar-float-help").textContent()).toBe(
      "Clique para abrir a conversa. Arraste o avatar para reposicionar nesta sessão local.",
    );
    expect(await page.locator(".vorn-avatar-float__label").textContent()).toBe("Tavra Bot");
    expect(await page.locator(".vorn-avatar-float__hint").textContent()).toBe("Clique para abrir");
    expect(await characterState(opened)).toBe("vorn-avatar vorn-avatar--ready");
    expect(await page.locator(`${BUTTON} .vorn-avatar`).getAttribute("style")).toContain("--vorn-size: 64px");
    expect(await page.evaluate(() => document.body.classList.contains("vorn-avatar-window"))).toBe(true);
    expect(await page.locator('[role="status"]').count()).toBe(0);
    expect(opened.errors).toEqual([]);
    await closePage(page);
  });

  it("takes each of the five visual states and ignores every other payload", async () => {
    const opened = await openAvatar();
    for (const state of ["thinking", "listening", "attention", "error", "ready", "thinking"]) {
      await opened.emit("vorn-avatar-visual-state", state);
      expect(await characterState(opened)).toBe(`vorn-avatar vorn-avatar--${state}`);
    }
    for (const payload of ["Ready", "", null, 3, { state: "ready" }, ["error"]]) {
      await opened.emit("vorn-avatar-visual-state", payload);
      expect(await characterState(opened)).toBe("vorn-avatar vorn-avatar--thinking");
    }
    await closePage(opened.page);
  });

  it("keeps noticing on until 4,000 ms after the latest of several notices", async () => {
    const opened = await openAvatar({ fakeClock: true });
    const noticing = () => opened.page.locator(VIEW).evaluate((view) => view.classList.contains("is-noticing"));
    expect(await noticing()).toBe(false);
    for (let notice = 0; notice < 3; notice += 1) {
      await opened.emit("vorn-avatar-notice", notice === 1 ? { any: "payload" } : null);
      expect(await noticing()).toBe(true);
      await opened.page.clock.runFor(1000);
    }
    // The third notice came 1,000 ms ago.
    await opened.page.clock.runFor(2999);
    expect(await noticing()).toBe(true);
    await opened.page.clock.runFor(1);
    await expect.poll(noticing).toBe(false);
    await closePage(opened.page);
  });

  it.each([
    { dx: 5, dy: 0, drags: false },
    { dx: 3, dy: 4, drags: false },
    { dx: 4, dy: 4, drags: false },
    { dx: 6, dy: 0, drags: true },
    { dx: 0, dy: -6, drags: true },
    { dx: 4, dy: 5, drags: true },
  ])("a press moved by ($dx, $dy) drags the window: $drags", async ({ dx, dy, drags }) => {
    const opened = await openAvatar();
    await opened.page.evaluate((selector) => {
      const g = globalThis as { __clicks?: number };
      g.__clicks = 0;
      document.querySelector(selector)!.addEventListener("click", () => (g.__clicks = (g.__clicks ?? 0) + 1));
    }, BUTTON);
    await pressMoveRelease(opened, dx, dy);
    // The browser clicks in both cases; only the view's rule tells them apart.
    await expect.poll(() => opened.page.evaluate(() => (globalThis as { __clicks?: number }).__clicks)).toBe(1);
    if (drags) {
      await expect.poll(() => dragStarts(opened)).toBe(1);
      const drag = (await opened.calls()).find((call) => call.operation === "start_dragging");
      expect(drag).toEqual({ kind: "shell", module: "window", operation: "start_dragging", args: { label: "avatar" } });
      // The click that ends the drag does not open the main window.
      await opened.settle();
      expect(await commandNames(opened)).toEqual([]);
    } else {
      await expect.poll(() => commandNames(opened)).toEqual(["open_main_from_avatar"]);
      expect(await dragStarts(opened)).toBe(0);
    }
    await closePage(opened.page);
  });

  it("shows dragging until the move request settles and starts the next press fresh", async () => {
    const opened = await openAvatar({
      fakeClock: true,
      answers: { "window.start_dragging": { ok: null, delayMs: 5000 } },
    });
    const { page } = opened;
    const dragging = () => page.locator(VIEW).evaluate((view) => view.classList.contains("is-dragging"));
    const box = (await page.locator(BUTTON).boundingBox())!;
    const [x, y] = [box.x + box.width / 2, box.y + box.height / 2];
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + 8, y);
    await expect.poll(dragging).toBe(true);
    // Further moves of the same press start nothing more; the release lands outside the button, so
    // neither a release nor a click reaches it.
    await page.mouse.move(x + 30, y + 10);
    await page.mouse.move(2, 2);
    await page.mouse.up();
    expect(await dragging()).toBe(true);
    await page.clock.runFor(5000);
    await expect.poll(dragging).toBe(false);
    expect(await dragStarts(opened)).toBe(1);
    expect(await commandNames(opened)).toEqual([]);

    await pressMoveRelease(opened, 1, 1);
    await expect.poll(() => commandNames(opened)).toEqual(["open_main_from_avatar"]);
    await closePage(page);
  });

  describe("after a drag whose release the window manager took", () => {
    // The engine never sees that release and counts the button as held: the next press reaches the
    // page as a mouse press without a pointer press, then moves and a pointer release.
    async function dragAndKeepHeld(opened: OpenedPage) {
      const box = (await opened.page.locator(BUTTON).boundingBox())!;
      await opened.page.mouse.move(box.x + 36, box.y + 36);
      await opened.page.mouse.down();
      await opened.page.mouse.move(box.x + 44, box.y + 36);
      await expect.poll(() => dragStarts(opened)).toBe(1);
      await opened.settle();
    }

    function sendToButton(opened: OpenedPage, events: Array<[type: string, dx: number]>) {
      return opened.page.locator(BUTTON).evaluate((button, sequence) => {
        const box = button.getBoundingClientRect();
        for (const [type, dx] of sequence) {
          const init = { bubbles: true, cancelable: true, button: 0, clientX: box.x + 36 + dx, clientY: box.y + 36 };
          button.dispatchEvent(
            type.startsWith("pointer") ? new PointerEvent(type, { ...init, pointerId: 1, pointerType: "mouse" }) : new MouseEvent(type, init),
          );
        }
      }, events);
    }

    it("opens the main window on the next click", async () => {
      const opened = await openAvatar();
      await dragAndKeepHeld(opened);
      await sendToButton(opened, [["mousedown", 0], ["pointerup", 0], ["mouseup", 0], ["click", 0]]);
      await expect.poll(() => commandNames(opened)).toEqual(["open_main_from_avatar"]);
      await closePage(opened.page);
    });

    it("moves the window again on the next drag, and the click that may end it opens nothing", async () => {
      const opened = await openAvatar();
      await dragAndKeepHeld(opened);
      await sendToButton(opened, [["mousedown", 0], ["pointermove", 3], ["pointermove", 7]]);
      await expect.poll(() => dragStarts(opened)).toBe(2);
      await sendToButton(opened, [["pointerup", 7], ["mouseup", 7], ["click", 7]]);
      await opened.settle();
      expect(await commandNames(opened)).toEqual([]);
      await closePage(opened.page);
    });

    it("opens the main window from the keyboard", async () => {
      const opened = await openAvatar();
      await dragAndKeepHeld(opened);
      await opened.page.locator(BUTTON).focus();
      await opened.page.keyboard.press("Enter");
      await expect.poll(() => commandNames(opened)).toEqual(["open_main_from_avatar"]);
      await closePage(opened.page);
    });
  });

  it("ends dragging when the pointer is released on the button", async () => {
    const opened = await openAvatar({ answers: { "window.start_dragging": { ok: null, delayMs: 60_000 } } });
    await pressMoveRelease(opened, 0, 7);
    await expect.poll(() => dragStarts(opened)).toBe(1);
    expect(await opened.page.locator(VIEW).evaluate((view) => view.classList.contains("is-dragging"))).toBe(false);
    await closePage(opened.page);
  });

  it("records no press for a button other than the primary one", async () => {
    const opened = await openAvatar();
    const { page } = opened;
    const box = (await page.locator(BUTTON).boundingBox())!;
    await page.mouse.move(box.x + 36, box.y + 36);
    await page.mouse.down({ button: "right" });
    await page.mouse.move(box.x + 56, box.y + 36);
    await page.mouse.up({ button: "right" });
    await opened.settle();
    expect(await dragStarts(opened)).toBe(0);
    expect(await commandNames(opened)).toEqual([]);
    await closePage(page);
  });

  it("opens the main window from the keyboard and announces a failed open, trying again only when asked", async () => {
    const opened = await openAvatar({
      answers: { open_main_from_avatar: { error: "janela não autorizada a abrir o Tavra Bot Desktop" } },
    });
    const { page } = opened;
    await page.locator(BUTTON).focus();
    await page.keyboard.press("Enter");
    const status = page.locator('[role="status"]');
    await status.waitFor({ state: "attached" });
    expect(await status.textContent()).toBe("Não foi possível abrir a janela principal.");
    expect(await status.getAttribute("class")).toBe("vorn-visually-hidden");
    await page.keyboard.press("Enter");
    await expect.poll(() => commandNames(opened)).toEqual(["open_main_from_avatar", "open_main_from_avatar"]);
    expect(await status.count()).toBe(1);
    await closePage(page);
  });

  it("keeps showing ready when the subscriptions are refused", async () => {
    const opened = await session.open({
      windowLabel: "avatar",
      viewport: { width: 96, height: 108 },
      answers: { "event.listen": { error: "operação não permitida nesta janela" } },
    });
    await opened.page.waitForSelector(BUTTON);
    await opened.emit("vorn-avatar-visual-state", "error");
    expect(await characterState(opened)).toBe("vorn-avatar vorn-avatar--ready");
    expect(opened.errors).toEqual([]);
    await closePage(opened.page);
  });
});
