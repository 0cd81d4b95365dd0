import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { closePage, pageSession, type OpenedPage, type PageOptions, type ScriptedAnswer } from "./harness";

const session = pageSession();

type Answers = NonNullable<PageOptions["answers"]>;

const OFFER: ScriptedAnswer = {
  ok: {
    rid: 7,
    currentVersion: "2.4.19",
    version: "2.5.0",
    date: "2026-03-01T10:00:00Z",
    body: "\n  Respostas mais rápidas e correções de estabilidade.  \n",
    rawJson: {},
  },
};
const NO_UPDATE: ScriptedAnswer = { ok: null };

const UP_TO_DATE = "O Tavra Bot já está atualizado.";
const READY = "Uma atualização assinada está pronta. Você decide quando instalar.";
const CHECK_FAILED =
  "Não foi possível verificar atualizações agora. A conversa e a conexão atual continuam funcionando normalmente.";
const DOWNLOADING = "Baixando e verificando a atualização assinada…";
const INSTALLED = "Atualização instalada. Reiniciando o Tavra Bot…";
const INSTALL_FAILED =
  "Não foi possível instalar esta atualização. Nenhuma versão foi substituída; tente novamente mais tarde.";
const SIGNED_SUBTITLE = "Verificadas e instaladas com assinatura digital";
const OFFER_SUBTITLE = "Versão 2.5.0 pronta para instalar";
const NOTES = "Respostas mais rápidas e correções de estabilidade.";
const UP_TO_DATE_PANEL = {
  subtitle: SIGNED_SUBTITLE,
  notes: [],
  progress: [],
  feedback: [UP_TO_DATE],
  button: ["Verificar atualizações", false],
};

async function openMain(answers: Answers): Promise<OpenedPage> {
  const opened = await session.open({ windowLabel: "main", fakeClock: true, answers });
  await opened.page.waitForSelector("main.vorn-shell");
  await opened.settle();
  return opened;
}

async function updaterCalls(opened: OpenedPage) {
  return (await opened.calls())
    .filter((call) => call.kind === "shell" && call.module !== "event" && call.module !== "window")
    .map(({ module, operation, args }) => ({ operation: `${module}.${operation}`, args }));
}

async function runClock(opened: OpenedPage, ms: number) {
  await opened.page.clock.runFor(ms);
  await opened.settle();
}

const updatesSection = (page: Page) => page.locator("details.vorn-settings-section", { hasText: "Atualizações" });
const banner = (page: Page) => page.locator("section.vorn-update-banner");

async function openSettings(page: Page) {
  await page.getByRole("button", { name: "Abrir mais opções" }).click();
  await page.getByRole("menuitem", { name: "Conta e atualizações" }).click();
}

async function openUpdates(page: Page) {
  if ((await updatesSection(page).count()) === 0) {
    await openSettings(page);
  }
  if ((await updatesSection(page).getAttribute("open")) === null) {
    await updatesSection(page).locator("summary").click();
  }
}

// The update panel as a person reads it.
async function panelView(page: Page) {
  const panel = page.locator("section.vorn-update");
  const button = panel.locator(".vorn-update__actions button");
  return {
    subtitle: await panel.locator(".vorn-update__heading > div > span").textContent(),
    notes: await panel.locator(".vorn-update__notes").allTextContents(),
    progress: await panel.locator(".vorn-update__progress").allTextContents(),
    feedback: await panel.locator(".vorn-update__feedback").allTextContents(),
    button: [await button.textContent(), await button.isDisabled()],
  };
}

describe("start-up check", () => {
  it("asks once, 3,000 ms after start; with no update nothing shows outside the settings", async () => {
    const opened = await openMain({ "updater.check": NO_UPDATE });
    const { page } = opened;
    await runClock(opened, 2999);
    expect(await updaterCalls(opened)).toEqual([]);
    await runClock(opened, 1);
    expect(await updaterCalls(opened)).toEqual([{ operation: "updater.check", args: { timeout: 15000 } }]);
    await runClock(opened, 600_000);
    expect(await updaterCalls(opened)).toHaveLength(1);
    expect(await banner(page).count()).toBe(0);
    expect(await page.locator(".vorn-update").count()).toBe(0);

    await openSettings(page);
    expect(await updatesSection(page).locator("summary").innerText()).toBe("Atualizações\nVerificar quando você quiser");
    await openUpdates(page);
    const panel = page.locator("section.vorn-update");
    expect(await panel.getAttribute("aria-label")).toBe("Atualizações do Tavra Bot");
    expect(await panel.locator(".vorn-update__heading p").textContent()).toBe("Atualizações do Tavra Bot Desktop");
    expect(await panel.locator(".vorn-update__feedback").getAttribute("role")).toBe("status");
    expect(await panel.locator("small").textContent()).toBe(
      "O Tavra Bot só instala uma versão cuja assinatura corresponda à chave incorporada neste aplicativo.",
    );
    expect(await panelView(page)).toEqual(UP_TO_DATE_PANEL);
    expect(opened.errors).toEqual([]);
    await closePage(page);
  });

  it("shows an offered update in a banner whose button opens the settings with the updates closed", async () => {
    const opened = await openMain({ "updater.check": OFFER });
    const { page } = opened;
    await runClock(opened, 3000);
    expect(await banner(page).getAttribute("aria-label")).toBe("Atualização do Tavra Bot disponível");
    expect(await banner(page).getAttribute("role")).toBe("status");
    expect(await banner(page).innerText()).toBe(
      "Tavra Bot Desktop 2.5.0 está pronto\nA atualização é assinada e mantém sua conversa atual.\nVer atualização",
    );
    // After the login card, before the conversation.
    expect(
      await page.locator(".vorn-workspace > *").evaluateAll((all) => all.map((element) => element.classList[0])),
    ).toEqual(["vorn-intro", "vorn-connection-summary", "vorn-update-banner", "vorn-conversation", "vorn-history-link"]);

    await page.getByRole("button", { name: "Ver atualização" }).click();
    expect(await banner(page).count()).toBe(0);
    expect(await updatesSection(page).getAttribute("open")).toBeNull();
    expect(await updatesSection(page).locator("summary").innerText()).toBe("Atualizações\nUma nova versão está pronta");
    await openUpdates(page);
    expect(await panelView(page)).toEqual({
      subtitle: OFFER_SUBTITLE,
      notes: [NOTES],
      progress: [],
      feedback: [READY],
      button: ["Atualizar e reiniciar", false],
    });

    await page.getByRole("button", { name: "Fechar ajustes de conexão" }).click();
    expect(await banner(page).count()).toBe(1);
    await closePage(page);
  });
});

describe("manual check", () => {
  it("disables the button while checking and is not doubled by the start-up timer", async () => {
    const opened = await openMain({ "updater.check": { ...OFFER, delayMs: 5000 } });
    const { page } = opened;
    await runClock(opened, 1000);
    await openUpdates(page);
    await page.getByRole("button", { name: "Verificar atualizações" }).click();
    await opened.settle();
    expect(await panelView(page)).toEqual({
      subtitle: SIGNED_SUBTITLE,
      notes: [],
      progress: [],
      feedback: [],
      button: ["Verificando…", true],
    });
    await runClock(opened, 2000);
    expect(await updaterCalls(opened)).toHaveLength(1);
    await runClock(opened, 3000);
    expect((await panelView(page)).button).toEqual(["Atualizar e reiniciar", false]);
    expect(await updaterCalls(opened)).toHaveLength(1);
    await closePage(page);
  });

  it("gives back the record of a finished check before the start-up timer asks again", async () => {
    const opened = await openMain({ "updater.check": [OFFER, { ...NO_UPDATE, delayMs: 1000 }] });
    const { page } = opened;
    await openUpdates(page);
    await page.getByRole("button", { name: "Verificar atualizações" }).click();
    await opened.settle();
    expect((await panelView(page)).feedback).toEqual([READY]);
    await runClock(opened, 3000);
    expect(await updaterCalls(opened)).toEqual([
      { operation: "updater.check", args: { timeout: 15000 } },
      { operation: "resources.release", args: { rid: 7 } },
      { operation: "updater.check", args: { timeout: 15000 } },
    ]);
    expect((await panelView(page)).button).toEqual(["Verificando…", true]);
    await runClock(opened, 1000);
    expect(await panelView(page)).toEqual(UP_TO_DATE_PANEL);
    await closePage(page);
  });
});

describe("install", () => {
  it("downloads with progress, then restarts", async () => {
    const opened = await openMain({
      "updater.check": OFFER,
      "updater.download_and_install": { ok: null, delayMs: 10_000 },
    });
    const { page } = opened;
    await runClock(opened, 3000);
    await openUpdates(page);
    await page.getByRole("button", { name: "Atualizar e reiniciar" }).click();
    await opened.settle();
    const install = (await updaterCalls(opened)).at(-1);
    expect(install).toEqual({
      operation: "updater.download_and_install",
      args: { rid: 7, onEvent: expect.any(Number), timeout: 120000 },
    });
    // The version and the notes belong to the offer; while installing the panel shows the progress.
    const downloading = (progress: string) => ({
      subtitle: SIGNED_SUBTITLE,
      notes: [],
      progress: [progress],
      feedback: [DOWNLOADING],
      button: ["Verificar atualizações", true],
    });
    expect(await panelView(page)).toEqual(downloading("Preparando download seguro…"));
    expect(await page.locator(".vorn-update__progress").getAttribute("role")).toBe("status");
    // The banner stays down while the update is being installed.
    await page.getByRole("button", { name: "Fechar ajustes de conexão" }).click();
    expect(await banner(page).count()).toBe(0);
    await openUpdates(page);

    const MB = 1024 * 1024;
    await opened.progress(0, { kind: "started", contentLength: Math.round(12.6 * MB) });
    expect(await panelView(page)).toEqual(downloading("0% · 1 KB de 12.6 MB"));
    await opened.progress(2, { kind: "progress", chunkLength: Math.round(2.3 * MB) });
    await opened.progress(1, { kind: "progress", chunkLength: 3 * MB });
    expect(await panelView(page)).toEqual(downloading("42% · 5.3 MB de 12.6 MB"));
    expect(await updaterCalls(opened)).not.toContainEqual(expect.objectContaining({ operation: "process.restart" }));

    await runClock(opened, 10_000);
    expect((await updaterCalls(opened)).at(-1)).toEqual({ operation: "process.restart", args: {} });
    expect(await panelView(page)).toEqual({ ...downloading("42% · 5.3 MB de 12.6 MB"), feedback: [INSTALLED] });
    expect(opened.errors).toEqual([]);
    await closePage(page);
  });

  it.each<{ name: string; answers: Answers; feedback: string; button: [string, boolean]; subtitle: string }>([
    {
      name: "a failed check",
      answers: { "updater.check": { error: "Não foi possível falar com o Tavra Bot Desktop." } },
      feedback: CHECK_FAILED,
      button: ["Verificar atualizações", false],
      subtitle: SIGNED_SUBTITLE,
    },
    {
      name: "a failed download",
      answers: { "updater.check": OFFER, "updater.download_and_install": { error: "assinatura inválida" } },
      feedback: INSTALL_FAILED,
      button: ["Atualizar e reiniciar", false],
      subtitle: OFFER_SUBTITLE,
    },
    {
      name: "a refused restart",
      answers: { "updater.check": OFFER, "process.restart": { error: "operação não permitida nesta janela" } },
      feedback: INSTALL_FAILED,
      button: ["Atualizar e reiniciar", false],
      subtitle: OFFER_SUBTITLE,
    },
  ])("says so after $name", async ({ answers, feedback, button, subtitle }) => {
    const opened = await openMain(answers);
    const { page } = opened;
    await runClock(opened, 3000);
    await openUpdates(page);
    if (button[0] === "Atualizar e reiniciar") {
      await page.getByRole("button", { name: "Atualizar e reiniciar" }).click();
      await opened.settle();
    }
    const shown = await panelView(page);
    expect({ feedback: shown.feedback, button: shown.button, subtitle: shown.subtitle, progress: shown.progress }).toEqual({
      feedback: [feedback],
      button,
      subtitle,
      progress: [],
    });
    expect(await banner(page).count()).toBe(0);
    await closePage(page);
  });
});
