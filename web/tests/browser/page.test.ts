import { describe, expect, it } from "vitest";
import { closePage, pageSession } from "./harness";

const session = pageSession();

const MAIN_VIEW = 'main[aria-label="Tavra Bot Desktop"]';
const AVATAR_VIEW = 'main[aria-label="Acesso flutuante local do Tavra Bot"]';

describe("page entry", () => {
  it("shows the main view in an ordinary browser and has no shell", async () => {
    const { page, errors } = await session.open({ windowLabel: null });
    await page.waitForSelector(MAIN_VIEW);
    expect(await page.locator(AVATAR_VIEW).count()).toBe(0);
    expect(await page.evaluate(() => "__tavraShell" in globalThis)).toBe(false);
    expect(errors).toEqual([]);
    await closePage(page);
  });

  it.each([
    { label: "avatar", name: "avatar", view: AVATAR_VIEW },
    { label: "main", name: "main", view: MAIN_VIEW },
    { label: "settings", name: "main", view: MAIN_VIEW },
  ])("inside the shell, the window labelled $label shows the $name view", async ({ label, view }) => {
    const { page, errors } = await session.open({ windowLabel: label });
    await page.waitForSelector(view);
    expect(await page.locator("main").count()).toBe(1);
    expect(errors).toEqual([]);
    await closePage(page);
  });

  it("loads the character image from its asset in the avatar window", async () => {
    const { page } = await session.open({ windowLabel: "avatar", viewport: { width: 96, height: 108 } });
    const image = page.locator(`${AVATAR_VIEW} img`);
    await image.waitFor();
    await page.waitForFunction(() => document.querySelector("img")?.complete === true);
    expect(await image.evaluate((img: HTMLImageElement) => [img.naturalWidth, img.naturalHeight])).toEqual([512, 512]);
    expect(new URL((await image.getAttribute("src")) ?? "", session.origin).pathname).toBe(
      "/assets/vorn-character-DoFEy2VD.png",
    );
    await closePage(page);
  });

  it("stays blank and reports the missing root element", async () => {
    const { page, errors } = await session.open({ windowLabel: "main", path: "/no-root.html" });
    await page.waitForFunction(() => document.readyState === "complete");
    await expect.poll(() => errors).toEqual(["Vorn Desktop: elemento root não encontrado."]);
    expect(await page.evaluate(() => document.body.innerHTML.trim())).toBe("");
    await closePage(page);
  });
});

describe("bridge in the page", () => {
  it("answers a command call only when the shell's delayed answer arrives", async () => {
    const opened = await session.open({
      windowLabel: "main",
      fakeClock: true,
      // A command the main view does not send by itself at start.
      answers: { read_quorvane_history: { ok: [], delayMs: 1000 } },
    });
    const { page } = opened;
    await page.evaluate(() => {
      const state = ((globalThis as any).__result = { settled: false, value: null as unknown });
      (globalThis as any).__tavraShell.invoke("read_quorvane_history", {}).then((value: unknown) => {
        state.settled = true;
        state.value = value;
      });
    });
    await page.clock.runFor(999);
    expect(await page.evaluate(() => (globalThis as any).__result.settled)).toBe(false);
    await page.clock.runFor(1);
    await expect
      .poll(() => page.evaluate(() => (globalThis as any).__result))
      .toEqual({ settled: true, value: [] });
    expect((await opened.calls()).filter((call) => call.name === "read_quorvane_history")).toEqual([
      { kind: "command", name: "read_quorvane_history", args: {} },
    ]);
    await closePage(page);
  });

  it("rejects with the shell's text for a refused operation", async () => {
    const { page } = await session.open({
      windowLabel: "avatar",
      answers: { "window.hide": { error: "operação não permitida nesta janela" } },
    });
    const reason = await page.evaluate(() => (globalThis as any).__tavraShell.hideWindow().catch((r: unknown) => r));
    expect(reason).toBe("operação não permitida nesta janela");
    await closePage(page);
  });

  it("delivers events to subscribers and download progress in order", async () => {
    const opened = await session.open({
      windowLabel: "main",
      answers: { "updater.download_and_install": { ok: null, delayMs: 60_000 } },
    });
    const { page } = opened;
    await page.evaluate(async () => {
      const g = globalThis as any;
      g.__seen = { events: [], progress: [] };
      await g.__tavraShell.listen("vorn-avatar-notice", (event: { payload: unknown }) => g.__seen.events.push(event.payload));
      g.__installed = g.__tavraShell.downloadAndInstall(1, (m: unknown) => g.__seen.progress.push(m), 120000);
    });
    await opened.emit("vorn-avatar-notice", null);
    await opened.emit("vorn-avatar-visual-state", "thinking");
    await opened.progress(1, { kind: "progress", chunkLength: 4 });
    await opened.progress(0, { kind: "started", contentLength: 8 });
    await opened.progress(2, { kind: "progress", chunkLength: 4 });
    expect(await page.evaluate(() => (globalThis as any).__seen)).toEqual({
      events: [null],
      progress: [
        { kind: "started", contentLength: 8 },
        { kind: "progress", chunkLength: 4 },
        { kind: "progress", chunkLength: 4 },
      ],
    });
    await closePage(page);
  });
});
