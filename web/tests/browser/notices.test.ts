import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { closePage, pageSession, proactiveNotice, type OpenedPage, type PageOptions, type ScriptedAnswer } from "./harness";

const session = pageSession();

const ACTIVITY: ScriptedAnswer = {
  ok: { connection: "connected", browser: "opened", scopes: ["desktop:agent:full", "desktop:activity:read"] },
};
const NOT_CONNECTED: ScriptedAnswer = { ok: { connection: "notConnected", browser: "notOpened", scopes: [] } };
const EXPIRED = "a conexão desta conta expirou ou foi revogada. Entre novamente para continuar";
const POLL_FAILED = "não foi possível atualizar seus avisos agora";

const snooze = { actionId: "act_snooze", kind: "snooze", label: "Adiar 10 min", riskLevel: "low", requiresConfirmation: false, expiresAt: "2026-03-02T18:00:00Z" };
const dismiss = { actionId: "act_dismiss", kind: "dismiss", label: "Dispensar", riskLevel: "low", requiresConfirmation: false, expiresAt: "2026-03-02T18:00:00Z" };

// A notice as the poll answers it.
function notice(eventId: string, fields: Record<string, unknown> = {}) {
  return proactiveNotice(eventId, { title: `Título ${eventId}`, body: `Corpo ${eventId}`, availableActions: [snooze, dismiss], ...fields });
}

type Answers = NonNullable<PageOptions["answers"]>;

async function openMain(answers: Answers): Promise<OpenedPage> {
  const opened = await session.open({
    windowLabel: "main",
    fakeClock: true,
    timezoneId: "America/Sao_Paulo",
    answers: { quorvane_connection_status: ACTIVITY, ...answers },
  });
  await opened.page.waitForSelector("main.vorn-shell");
  await opened.settle();
  return opened;
}

async function callsOf(opened: OpenedPage, name: string) {
  return (await opened.calls()).filter((call) => call.name === name).map((call) => call.args);
}

async function runFor(opened: OpenedPage, ms: number) {
  await opened.page.clock.runFor(ms);
  await opened.settle();
}

// The notice entries of the conversation, by what they show.
const noticeEntries = (page: Page) =>
  page.locator(".vorn-message--notice").evaluateAll((articles) =>
    articles.map((article) => ({
      title: article.querySelector(".vorn-notice > strong")?.textContent,
      status: article.querySelector(".vorn-notice__status")?.textContent ?? null,
      buttons: [...article.querySelectorAll(".vorn-notice__actions button")].map((button) => button.textContent),
      outcome: article.querySelector(".vorn-proactive-status")?.textContent ?? undefined,
    })),
  );

const statusLines = (page: Page) =>
  page.locator(".vorn-proactive-status, .vorn-proactive-error").evaluateAll((lines) =>
    lines.map((line) => `${line.className}: ${line.textContent}`),
  );

const reportedStates = async (opened: OpenedPage) =>
  (await callsOf(opened, "set_avatar_visual_state")).map((args) => args.state);

describe("the notice poll", () => {
  it("polls at once and every 30 s, and turns each notice not seen before into one entry, newest first, with one avatar signal per batch", async () => {
    const older = notice("evt_a", { createdAt: "2026-03-02T10:00:00Z", availableActions: [{ ...snooze, requiresConfirmation: true }, { ...dismiss, riskLevel: "medium" }] });
    const newer = notice("evt_b", { type: "calendar_upcoming", priority: "high", body: "<b>às 15h</b> **sala 2**" });
    const later = notice("evt_c", { createdAt: "2026-03-02T11:30:00Z" });
    const opened = await openMain({
      poll_quorvane_proactive_events: [{ ok: [older, newer] }, { ok: [newer, older] }, { ok: [older, later, newer] }],
    });
    const { page } = opened;
    expect(await callsOf(opened, "poll_quorvane_proactive_events")).toEqual([{}]);
    expect(await noticeEntries(page)).toEqual([
      { title: "Título evt_b", status: null, buttons: ["Adiar 10 min", "Dispensar"] },
      { title: "Título evt_a", status: null, buttons: [] },
    ]);
    expect(await callsOf(opened, "notify_avatar_notice")).toEqual([{}]);

    const card = page.locator(".vorn-notice").first();
    expect(await card.getAttribute("class")).toBe("vorn-notice vorn-notice--high");
    expect(await card.locator(".vorn-notice__label").textContent()).toBe("Aviso · Agenda");
    expect(await card.locator("p").first().innerHTML()).toBe("&lt;b&gt;às 15h&lt;/b&gt; **sala 2**");
    expect(await card.locator("time").getAttribute("datetime")).toBe("2026-03-02T11:00:00Z");
    expect(await card.locator("time").textContent()).toBe("02 de mar., 08:00");
    expect(await card.locator(".vorn-notice__actions button").evaluateAll((all) => all.map((b) => b.className))).toEqual([
      "",
      "is-quiet",
    ]);
    expect(await page.locator(".vorn-notice").nth(1).locator(".vorn-notice__actions").count()).toBe(0);
    const snoozeButton = card.locator(".vorn-notice__actions button").first();
    await snoozeButton.focus();
    expect(await snoozeButton.evaluate((element) => getComputedStyle(element).outline)).toBe("rgb(255, 214, 140) solid 2px");

    await runFor(opened, 29_999);
    expect(await callsOf(opened, "poll_quorvane_proactive_events")).toHaveLength(1);
    await runFor(opened, 1);
    expect(await callsOf(opened, "poll_quorvane_proactive_events")).toHaveLength(2);
    expect((await noticeEntries(page)).map((entry) => entry.title)).toEqual(["Título evt_b", "Título evt_a"]);
    await runFor(opened, 30_000);
    expect((await noticeEntries(page)).map((entry) => entry.title)).toEqual(["Título evt_b", "Título evt_a", "Título evt_c"]);
    expect(await callsOf(opened, "notify_avatar_notice")).toHaveLength(2);
    expect(await page.locator(".vorn-messages > article").first().textContent()).toContain("Olá!");
    expect(opened.errors).toEqual([]);
    await closePage(page);
  });

  it("shows the first check, then adds the notices without an avatar signal when the reaction is off, and asks for attention while the window lacks the focus", async () => {
    const opened = await openMain({ poll_quorvane_proactive_events: { ok: [notice("evt_a")], delayMs: 1000 } });
    const { page } = opened;
    expect(await statusLines(page)).toEqual(["vorn-proactive-status: Verificando avisos…"]);
    await page.getByRole("button", { name: "Abrir mais opções" }).click();
    await page.getByRole("menuitemcheckbox").click();
    await page.evaluate(() => {
      document.hasFocus = () => false;
    });
    await runFor(opened, 1000);
    expect(await statusLines(page)).toEqual([]);
    expect(await noticeEntries(page)).toHaveLength(1);
    expect(await callsOf(opened, "notify_avatar_notice")).toEqual([]);
    expect(await reportedStates(opened)).toEqual(["ready", "attention"]);
    await closePage(page);
  });
});

describe("a notice's actions", () => {
  it("snoozes: waits while the action runs, marks the entry, hides the notice for ten minutes, then brings it back as a new entry", async () => {
    const opened = await openMain({
      poll_quorvane_proactive_events: { ok: [notice("evt_a")] },
      apply_quorvane_proactive_action: { ok: true, delayMs: 1000 },
    });
    const { page } = opened;
    await page.getByRole("button", { name: "Adiar 10 min" }).click();
    const buttons = page.locator(".vorn-notice__actions button");
    expect(await buttons.evaluateAll((all) => all.map((b) => [b.textContent, (b as HTMLButtonElement).disabled]))).toEqual([
      ["Atualizando…", true],
      ["Dispensar", true],
    ]);
    expect(await callsOf(opened, "apply_quorvane_proactive_action")).toEqual([
      { eventId: "evt_a", actionId: "act_snooze", action: "snooze" },
    ]);
    await runFor(opened, 1000);
    expect(await noticeEntries(page)).toEqual([
      { title: "Título evt_a", status: "Adiado por 10 minutos", buttons: [], outcome: "Aviso adiado por 10 minutos." },
    ]);
    expect(await statusLines(page)).toEqual(["vorn-proactive-status: Aviso adiado por 10 minutos."]);

    // Polls at 30 s and on until the snooze runs out leave it hidden; the first after that shows it.
    await runFor(opened, 599_000);
    expect(await noticeEntries(page)).toHaveLength(1);
    await runFor(opened, 30_000);
    expect(await noticeEntries(page)).toEqual([
      { title: "Título evt_a", status: "Adiado por 10 minutos", buttons: [] },
      { title: "Título evt_a", status: null, buttons: ["Adiar 10 min", "Dispensar"] },
    ]);
    expect(opened.errors).toEqual([]);
    await closePage(page);
  });

  it.each<{ name: string; button: string; answer: ScriptedAnswer; feedback: string; status: string | null; polls: number }>([
    { name: "a dismiss", button: "Dispensar", answer: { ok: true }, feedback: "Aviso dispensado.", status: "Dispensado", polls: 1 },
    {
      name: "an action the service no longer applies",
      button: "Dispensar",
      answer: { ok: false },
      feedback: "Este aviso expirou ou já foi atualizado. Recarregando a lista.",
      status: null,
      polls: 2,
    },
    {
      name: "a failed action",
      button: "Adiar 10 min",
      answer: { error: "não foi possível atualizar este aviso agora" },
      feedback: "Não foi possível atualizar o aviso. Ele continua disponível.",
      status: null,
      polls: 1,
    },
  ])("$name", async ({ button, answer, feedback, status, polls }) => {
    const opened = await openMain({
      // The reload's poll is held back, so that the text it would clear can be read.
      poll_quorvane_proactive_events: [{ ok: [notice("evt_a")] }, { ok: [notice("evt_a")], delayMs: 5000 }],
      apply_quorvane_proactive_action: answer,
    });
    const { page } = opened;
    await page.getByRole("button", { name: button }).click();
    await opened.settle();
    expect(await statusLines(page)).toEqual([`vorn-proactive-status: ${feedback}`]);
    expect(await noticeEntries(page)).toEqual([
      { title: "Título evt_a", status, buttons: status === null ? ["Adiar 10 min", "Dispensar"] : [], outcome: feedback },
    ]);
    expect(await page.locator(".vorn-notice__actions button:disabled").count()).toBe(0);
    expect(await callsOf(opened, "poll_quorvane_proactive_events")).toHaveLength(polls);
    await closePage(page);
  });
});

describe("a notice's action in a conversation taller than the window", () => {
  const HISTORY_AND_ACTIVITY: ScriptedAnswer = {
    ok: { ...(ACTIVITY.ok as object), scopes: ["desktop:agent:full", "desktop:history:read", "desktop:activity:read"] },
  };
  const longHistory = Array.from({ length: 30 }, (_, i) => ({
    id: i + 1,
    role: i % 2 === 0 ? "user" : "assistant",
    content: `Mensagem ${i + 1} de uma conversa mais alta que a janela.`,
    createdAt: "2026-03-01T14:05:00Z",
  }));

  // Where the last notice's entry and its outcome text lie, and how far the workspace has scrolled.
  const where = (page: Page) =>
    page.evaluate(() => {
      const workspace = document.querySelector(".vorn-workspace")!;
      const view = workspace.getBoundingClientRect();
      const entry = [...document.querySelectorAll(".vorn-message--notice")].at(-1)!;
      // Whole pixels: the workspace's edge and what is aligned with it may differ by a fraction.
      const inView = (element: Element) => {
        const box = element.getBoundingClientRect();
        return box.top >= view.top - 1 && box.bottom <= view.bottom + 1;
      };
      const outcome = entry.querySelector(".vorn-proactive-status");
      return {
        scrollTop: workspace.scrollTop,
        atEnd: workspace.scrollTop + workspace.clientHeight >= workspace.scrollHeight - 1,
        tallerThanView: workspace.scrollHeight > 2 * workspace.clientHeight,
        entryInView: inView(entry),
        outcome: outcome && { text: outcome.textContent, inView: inView(outcome), height: outcome.getBoundingClientRect().height },
      };
    });

  const APPLIED: ScriptedAnswer = { ok: true };
  const FAILED: ScriptedAnswer = { error: "não foi possível atualizar este aviso agora" };
  it.each<{ button: string; result: string; answer: ScriptedAnswer; outcome: string; scrolled: "to the end" | "above the end" }>([
    { button: "Adiar 10 min", result: "applied", answer: APPLIED, outcome: "Aviso adiado por 10 minutos.", scrolled: "to the end" },
    { button: "Dispensar", result: "applied", answer: APPLIED, outcome: "Aviso dispensado.", scrolled: "to the end" },
    {
      button: "Dispensar",
      result: "no longer applied",
      answer: { ok: false },
      outcome: "Este aviso expirou ou já foi atualizado. Recarregando a lista.",
      scrolled: "to the end",
    },
    {
      button: "Adiar 10 min",
      result: "failed",
      answer: FAILED,
      outcome: "Não foi possível atualizar o aviso. Ele continua disponível.",
      scrolled: "to the end",
    },
    { button: "Adiar 10 min", result: "applied", answer: APPLIED, outcome: "Aviso adiado por 10 minutos.", scrolled: "above the end" },
    { button: "Dispensar", result: "applied", answer: APPLIED, outcome: "Aviso dispensado.", scrolled: "above the end" },
  ])("$button $result, scrolled $scrolled: the notice and its outcome stay in view where they were", async ({ button, answer, outcome, scrolled }) => {
    const opened = await openMain({
      quorvane_connection_status: HISTORY_AND_ACTIVITY,
      read_quorvane_history: { ok: longHistory },
      // A reload's poll is held back, so that the text it would clear can be read.
      poll_quorvane_proactive_events: [{ ok: [notice("evt_a"), notice("evt_b")] }, { ok: [], delayMs: 5000 }],
      apply_quorvane_proactive_action: answer,
    });
    const { page } = opened;
    await page.emulateMedia({ reducedMotion: "reduce" });
    // The frames that take the workspace to the conversation's end.
    await runFor(opened, 100);
    // Far enough from the end for a scroll to it to show, near enough to keep the notice in view.
    if (scrolled === "above the end") {
      await page.locator(".vorn-workspace").evaluate((workspace) => workspace.scrollBy({ top: -32 }));
    }
    const before = await where(page);
    expect(before).toMatchObject({ tallerThanView: true, atEnd: scrolled === "to the end", entryInView: true, outcome: null });

    await page.locator(".vorn-message--notice").last().getByRole("button", { name: button }).click();
    await opened.settle();
    // The frames in which the view would follow or reveal anything.
    await runFor(opened, 100);
    const after = await where(page);
    expect(after).toMatchObject({ entryInView: true, outcome: { text: outcome, inView: true } });
    expect(Math.abs(after.scrollTop - before.scrollTop)).toBeLessThanOrEqual(after.outcome!.height);
    // The text is the notice's own: the status lines above the conversation hold none of it.
    expect(await statusLines(page)).toEqual([`vorn-proactive-status: ${outcome}`]);
    expect(await page.locator(".vorn-notice .vorn-proactive-status").count()).toBe(1);
    await closePage(page);
  });
});

describe("poll failures and the connection", () => {
  it("shows a failed poll with a retry, gives the avatar its error look after two failures in a row, and starts no second poll while one is outstanding", async () => {
    const opened = await openMain({
      poll_quorvane_proactive_events: [
        { ok: [notice("evt_a")] },
        { error: POLL_FAILED },
        { error: POLL_FAILED },
        { ok: [notice("evt_a")], delayMs: 2000 },
        { ok: [notice("evt_a")] },
      ],
    });
    const { page } = opened;
    const retry = page.getByRole("button", { name: "Tentar novamente" });
    const lastState = async () => (await reportedStates(opened)).at(-1);
    await runFor(opened, 30_000);
    expect(await statusLines(page)).toEqual(["vorn-proactive-error: Não foi possível verificar avisos agora.Tentar novamente"]);
    expect(await reportedStates(opened)).not.toContain("error");
    await retry.click();
    await opened.settle();
    expect(await lastState()).toBe("error");

    // The list still holds a notice, so the failure and its retry stay while the next poll runs.
    await retry.click();
    await opened.settle();
    await retry.click();
    await opened.settle();
    expect(await callsOf(opened, "poll_quorvane_proactive_events")).toHaveLength(4);
    // The outstanding poll belonged to the loop the last retry stopped: its answer changes nothing.
    await runFor(opened, 2000);
    expect(await statusLines(page)).toHaveLength(1);
    // The restarted loop's next turn is 30 s after the retry.
    await runFor(opened, 27_999);
    expect(await callsOf(opened, "poll_quorvane_proactive_events")).toHaveLength(4);
    await runFor(opened, 1);
    expect(await callsOf(opened, "poll_quorvane_proactive_events")).toHaveLength(5);
    expect(await statusLines(page)).toEqual([]);
    expect(await lastState()).not.toBe("error");
    expect(await noticeEntries(page)).toHaveLength(1);
    await closePage(page);
  });

  it("learns from a failed poll that the service ended the connection in the background", async () => {
    const opened = await openMain({
      quorvane_connection_status: [ACTIVITY, { ok: { connection: "failed", browser: "notOpened", scopes: [] } }],
      poll_quorvane_proactive_events: [{ ok: [notice("evt_a")] }, { error: POLL_FAILED }],
    });
    const { page } = opened;
    expect(await page.locator(".vorn-local-pill").textContent()).toBe(" Conectado");
    await runFor(opened, 30_000);
    expect(await callsOf(opened, "quorvane_connection_status")).toHaveLength(2);
    expect(await page.locator(".vorn-local-pill").textContent()).toBe(" Entrar");
    expect(await page.locator(".vorn-connection-summary--login button").textContent()).toBe("Entrar novamente ");
    expect(await statusLines(page)).toEqual([]);
    await runFor(opened, 90_000);
    expect(await callsOf(opened, "poll_quorvane_proactive_events")).toHaveLength(2);
    await closePage(page);
  });

  it("stops polling when the connection no longer grants notices, and keeps the notices' entries", async () => {
    // The failed poll's own status read still finds the connection; the send's finds it gone.
    const opened = await openMain({
      quorvane_connection_status: [ACTIVITY, ACTIVITY, NOT_CONNECTED],
      poll_quorvane_proactive_events: [{ ok: [notice("evt_a")] }, { error: POLL_FAILED }],
      send_quorvane_message: { error: EXPIRED },
    });
    const { page } = opened;
    await runFor(opened, 30_000);
    expect(await statusLines(page)).toHaveLength(1);
    expect(await callsOf(opened, "quorvane_connection_status")).toHaveLength(2);
    await page.fill("#vorn-message", "olá");
    await page.keyboard.press("Enter");
    await expect.poll(() => page.locator(".vorn-local-pill").textContent()).toBe(" Entrar");
    await opened.settle();
    expect(await statusLines(page)).toEqual([]);
    expect(await noticeEntries(page)).toHaveLength(1);
    await runFor(opened, 90_000);
    expect(await callsOf(opened, "poll_quorvane_proactive_events")).toHaveLength(2);
    await closePage(page);
  });
});
