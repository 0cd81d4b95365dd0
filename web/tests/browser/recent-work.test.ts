import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { closePage, pageSession, type OpenedPage, type PageOptions, type ScriptedAnswer } from "./harness";

const session = pageSession();

const connected = (...scopes: string[]): ScriptedAnswer => ({ ok: { connection: "connected", browser: "opened", scopes } });
const FULL_AGENT = connected("desktop:agent:full", "desktop:continuity:read");
// Without the full agent the page refreshes the connection, which grants nothing more.
const CONTINUITY_ONLY = connected("desktop:chat:write", "desktop:continuity:read");
const WITHOUT_FULL_AGENT = { quorvane_connection_status: CONTINUITY_ONLY, refresh_quorvane_connection: CONTINUITY_ONLY };
const NOT_CONNECTED: ScriptedAnswer = { ok: { connection: "notConnected", browser: "notOpened", scopes: [] } };

const task = (handoffId: number, fields: Record<string, unknown> = {}) => ({
  handoffId,
  title: `Tarefa ${handoffId}`,
  originChannel: "web",
  approvalState: "none",
  updatedAt: "2026-03-01T14:05:00Z",
  expiresAt: "2026-03-09T00:00:00Z",
  ...fields,
});

async function openRecentWork(answers: NonNullable<PageOptions["answers"]>, fakeClock = false): Promise<OpenedPage> {
  const opened = await session.open({ windowLabel: "main", fakeClock, timezoneId: "America/Sao_Paulo", answers });
  const { page } = opened;
  await page.waitForSelector("main.vorn-shell");
  await opened.settle();
  await page.getByRole("button", { name: "Abrir mais opções" }).click();
  await page.getByRole("menuitem", { name: "Trabalhos recentes" }).click();
  return opened;
}

async function commands(opened: OpenedPage, name: string) {
  return (await opened.calls()).filter((call) => call.name === name).map((call) => call.args);
}

const feedback = (page: Page) => page.locator(".vorn-unified-history__feedback").textContent();
const banners = (page: Page) =>
  page.locator(".vorn-continuity-active").evaluateAll((sections) =>
    sections.map((section) => [section.getAttribute("aria-label"), section.getAttribute("role"), section.textContent]),
  );
const entries = (page: Page) =>
  page.locator(".vorn-unified-history__entry").evaluateAll((articles) =>
    articles.map((article) => ({
      text: [...article.querySelectorAll("strong, .vorn-unified-history__entry-body > span")].map((e) => e.textContent),
      buttons: [...article.querySelectorAll("button")].map((button) => `${button.className}|${button.textContent}`),
      approval: article.querySelector(".vorn-unified-history__approval")?.className + "|" + article.querySelector(".vorn-unified-history__approval")?.textContent,
    })),
  );
const refresh = (page: Page) => page.getByRole("button", { name: "Atualizar trabalho recente" }).click();

describe("reading the recent work", () => {
  it("reads nothing on opening; a refresh on the full agent lists the timeline with its channels, dates and approvals", async () => {
    const opened = await openRecentWork(
      {
        quorvane_connection_status: FULL_AGENT,
        read_quorvane_continuity: {
          ok: [task(1, { originChannel: "whatsapp", approvalState: "pending" }), task(2, { originChannel: "telegram", updatedAt: "ontem" })],
          delayMs: 1000,
        },
      },
      true,
    );
    const { page } = opened;
    expect(await commands(opened, "read_quorvane_continuity")).toEqual([]);
    expect(await page.locator(".vorn-unified-history__sources").textContent()).toBe("WhatsAppChat WebTavra Bot");
    expect(await page.locator(".vorn-unified-history__banner strong").textContent()).toBe("Continuidade automática e segura");
    await refresh(page);
    const actions = page.locator(".vorn-unified-history__actions button");
    expect(await actions.evaluateAll((all) => all.map((b) => [b.textContent, (b as HTMLButtonElement).disabled]))).toEqual([
      ["Consultando…", true],
      ["Iniciar novo trabalho", true],
    ]);
    expect(await page.locator(".vorn-unified-history__empty p").textContent()).toBe("Consultando somente metadados pessoais permitidos…");
    await page.clock.runFor(1000);
    await opened.settle();
    expect(await commands(opened, "read_unified_history")).toEqual([]);
    expect(await feedback(page)).toBe("Metadados pessoais atualizados. Nenhuma tarefa foi retomada.");
    const shown = await entries(page);
    expect(shown).toEqual([
      {
        text: ["Tarefa 1", "WhatsApp · Atualizado 01 de mar., 11:05"],
        buttons: ["|Usar este trabalho agora", "|Arquivar"],
        approval: "vorn-unified-history__approval vorn-unified-history__approval--pending|Aprovação pendente",
      },
      {
        text: ["Tarefa 2", "Canal pessoal · Atualizado Atualização recente"],
        buttons: ["|Usar este trabalho agora", "|Arquivar"],
        approval: "vorn-unified-history__approval vorn-unified-history__approval--none|Sem ação pendente",
      },
    ]);
    await closePage(page);
  });

  it("cuts a title too long for its line and gives it a tooltip with the whole title", async () => {
    const title = "Comparar os três orçamentos da reforma da cozinha e responder ao fornecedor de armários planejados";
    const opened = await openRecentWork({
      quorvane_connection_status: FULL_AGENT,
      read_quorvane_continuity: { ok: [task(1, { title })] },
    });
    const { page } = opened;
    await refresh(page);
    const shown = page.locator(".vorn-unified-history__entry strong");
    await shown.waitFor();
    expect(await shown.evaluate((element) => [element.scrollWidth > element.clientWidth, getComputedStyle(element).textOverflow])).toEqual([
      true,
      "ellipsis",
    ]);
    expect(await shown.getAttribute("title")).toBe(title);
    await closePage(page);
  });

  it.each<{ name: string; answers: NonNullable<PageOptions["answers"]>; feedback: string; entries: number }>([
    {
      name: "reads the unified history without the full agent, whose entries cannot be chosen",
      answers: {
        ...WITHOUT_FULL_AGENT,
        read_unified_history: { ok: { protocol: "p", continuity: { mode: "m", entries: [{ ...task(0), handoffId: undefined }] } } },
      },
      feedback: "Metadados pessoais atualizados. Nenhuma tarefa foi retomada.",
      entries: 1,
    },
    {
      name: "says when nothing is eligible",
      answers: { quorvane_connection_status: FULL_AGENT, read_quorvane_continuity: { ok: [] } },
      feedback: "Nenhum handoff pessoal elegível está disponível agora.",
      entries: 0,
    },
    {
      name: "empties the list when a read fails",
      answers: {
        quorvane_connection_status: FULL_AGENT,
        read_quorvane_continuity: [{ ok: [task(1)] }, { error: "não foi possível atualizar a continuidade agora" }],
      },
      feedback: "Não foi possível atualizar agora. Nenhum conteúdo local ou remoto foi alterado.",
      entries: 0,
    },
    {
      name: "counts the unified history's failure alike",
      answers: {
        ...WITHOUT_FULL_AGENT,
        read_unified_history: { error: "não foi possível atualizar o histórico unificado agora" },
      },
      feedback: "Não foi possível atualizar agora. Nenhum conteúdo local ou remoto foi alterado.",
      entries: 0,
    },
  ])("$name", async ({ answers, feedback: text, entries: count }) => {
    const opened = await openRecentWork(answers);
    const { page } = opened;
    await refresh(page);
    await opened.settle();
    await refresh(page);
    await opened.settle();
    expect(await feedback(page)).toBe(text);
    expect(await page.locator(".vorn-unified-history__entry").count()).toBe(count);
    expect(await page.locator(".vorn-unified-history__entry-actions").count()).toBe(0);
    await closePage(page);
  });

  it("disables reading without the continuity scope and says why", async () => {
    const opened = await openRecentWork({ quorvane_connection_status: NOT_CONNECTED });
    const { page } = opened;
    expect(await page.locator(".vorn-unified-history__actions button:disabled").count()).toBe(2);
    expect(await page.locator(".vorn-unified-history__actions p").textContent()).toBe(
      "Conecte este Tavra Bot pela sua conta antes de consultar.",
    );
    expect(await page.locator(".vorn-unified-history__empty p").textContent()).toBe(
      "O histórico local desta janela continua separado e temporário.",
    );
    await closePage(page);
  });
});

describe("choosing the next message's context", () => {
  it("chooses a task for the next text message: back to the chat with its banner and the focus, used up by a successful send", async () => {
    const opened = await openRecentWork({
      quorvane_connection_status: FULL_AGENT,
      read_quorvane_continuity: { ok: [task(1), task(2)] },
      send_quorvane_message: [{ error: "não foi possível concluir o chat conectado agora" }, { ok: { content: "ok" } }],
    });
    const { page } = opened;
    await refresh(page);
    await page.getByRole("button", { name: "Usar este trabalho agora" }).nth(1).click();
    await page.waitForSelector(".vorn-conversation");
    await expect.poll(() => page.evaluate(() => document.activeElement?.id)).toBe("vorn-message");
    expect(await banners(page)).toEqual([
      [
        "Retomada selecionada",
        "status",
        "Trabalho selecionadoSerá usado somente na próxima mensagem e não autoriza ações externas.Voltar ao automático",
      ],
    ]);
    // A failed send keeps the choice; the next one carries it again and uses it up.
    for (const text of ["primeira", "segunda"]) {
      await page.fill("#vorn-message", text);
      await page.keyboard.press("Enter");
      await opened.settle();
    }
    expect(await commands(opened, "send_quorvane_message")).toEqual([
      { content: "primeira", continuityHandoffId: 2, startNewTask: false },
      { content: "segunda", continuityHandoffId: 2, startNewTask: false },
    ]);
    expect(await banners(page)).toEqual([]);

    await page.getByRole("button", { name: "Abrir mais opções" }).click();
    await page.getByRole("menuitem", { name: "Trabalhos recentes" }).click();
    expect(await feedback(page)).toBe("Trabalho selecionado para uma única próxima mensagem. Nenhuma ação externa foi autorizada.");
    expect((await entries(page)).map((entry) => entry.buttons[0])).toEqual(["|Usar este trabalho agora", "|Usar este trabalho agora"]);
    await closePage(page);
  });

  it("goes back to the automatic choice from the chat's banner or from the view's selection box", async () => {
    const opened = await openRecentWork({ quorvane_connection_status: FULL_AGENT, read_quorvane_continuity: { ok: [task(1)] } });
    const { page } = opened;
    await refresh(page);
    await page.getByRole("button", { name: "Usar este trabalho agora" }).click();
    await page.getByRole("button", { name: "Voltar ao automático" }).click();
    expect(await banners(page)).toEqual([]);

    await page.getByRole("button", { name: "Abrir mais opções" }).click();
    await page.getByRole("menuitem", { name: "Trabalhos recentes" }).click();
    expect(await feedback(page)).toBe("A próxima mensagem voltará ao contexto automático seguro.");
    await page.getByRole("button", { name: "Usar este trabalho agora" }).click();
    await page.getByRole("button", { name: "Abrir mais opções" }).click();
    await page.getByRole("menuitem", { name: "Trabalhos recentes" }).click();
    expect(await entries(page).then((shown) => shown[0]?.buttons[0])).toBe("is-selected|Trabalho selecionado");
    const selection = page.locator(".vorn-unified-history__selection");
    expect(await selection.getAttribute("role")).toBe("status");
    expect(await selection.textContent()).toBe(
      "Um trabalho foi selecionado.Ele vale somente para a próxima mensagem e não autoriza ações externas.Voltar ao automático",
    );
    await selection.getByRole("button").click();
    expect(await selection.count()).toBe(0);
    expect(await feedback(page)).toBe("A próxima mensagem voltará ao contexto automático seguro.");
    await closePage(page);
  });

  it("starts a new task with its banner, which Cancelar takes back without choosing anything else; Novo assunto sets it again", async () => {
    const opened = await openRecentWork({ quorvane_connection_status: FULL_AGENT, send_quorvane_message: { ok: { content: "ok" } } });
    const { page } = opened;
    await page.getByRole("button", { name: "Iniciar novo trabalho" }).click();
    await expect.poll(() => page.evaluate(() => document.activeElement?.id)).toBe("vorn-message");
    expect(await banners(page)).toEqual([
      ["Novo trabalho selecionado", "status", "Novo trabalhoA próxima mensagem não retomará contexto anterior.Cancelar"],
    ]);
    await page.getByRole("button", { name: "Cancelar" }).click();
    expect(await banners(page)).toEqual([]);
    await page.fill("#vorn-message", "comum");
    await page.keyboard.press("Enter");
    await opened.settle();
    expect(await commands(opened, "send_quorvane_message")).toEqual([{ content: "comum", continuityHandoffId: null, startNewTask: false }]);

    await page.getByRole("button", { name: "Abrir mais opções" }).click();
    await page.getByRole("menuitem", { name: "Novo assunto" }).click();
    expect((await banners(page)).map(([label]) => label)).toEqual(["Novo trabalho selecionado"]);
    await closePage(page);
  });

  it("disables the banner's button while a reply is awaited", async () => {
    const opened = await openRecentWork(
      { quorvane_connection_status: FULL_AGENT, send_quorvane_message: { ok: { content: "ok" }, delayMs: 1000 } },
      true,
    );
    const { page } = opened;
    await page.getByRole("button", { name: "Iniciar novo trabalho" }).click();
    await page.fill("#vorn-message", "novo");
    await page.keyboard.press("Enter");
    expect(await page.getByRole("button", { name: "Cancelar" }).isDisabled()).toBe(true);
    await page.clock.runFor(1000);
    await opened.settle();
    expect(await banners(page)).toEqual([]);
    await closePage(page);
  });

  it("without the full agent, Novo assunto only returns to the chat; the refusal waits in the view", async () => {
    const opened = await openRecentWork(WITHOUT_FULL_AGENT);
    const { page } = opened;
    await page.getByRole("button", { name: "Voltar à conversa" }).click();
    await page.getByRole("button", { name: "Abrir mais opções" }).click();
    await page.getByRole("menuitem", { name: "Novo assunto" }).click();
    expect(await banners(page)).toEqual([]);
    await page.getByRole("button", { name: "Abrir mais opções" }).click();
    await page.getByRole("menuitem", { name: "Trabalhos recentes" }).click();
    expect(await feedback(page)).toBe("Conecte sua conta Tavra Bot para iniciar um novo trabalho.");
    await closePage(page);
  });
});

describe("archiving", () => {
  it.each<{ name: string; answer: ScriptedAnswer; feedback: string; titles: string[] }>([
    {
      name: "drops the chosen task and its choice when the service archived it",
      answer: { ok: { status: "archived" } },
      feedback: "Tarefa pessoal arquivada. Nenhuma mensagem, aprovação ou integração foi executada.",
      titles: ["Tarefa 2"],
    },
    {
      name: "keeps the list when the service skipped it",
      answer: { ok: { status: "skipped" } },
      feedback: "A tarefa já não está ativa ou não pode ser arquivada. Nenhuma outra tarefa foi alterada.",
      titles: ["Tarefa 1", "Tarefa 2", "Tarefa 1"],
    },
    {
      name: "keeps the list when the archive fails",
      answer: { error: "não foi possível arquivar esta tarefa agora; nenhuma mudança foi confirmada" },
      feedback: "Não foi possível arquivar esta tarefa agora. Nenhuma mudança foi confirmada.",
      titles: ["Tarefa 1", "Tarefa 2", "Tarefa 1"],
    },
  ])("$name, without asking first", async ({ answer, feedback: text, titles }) => {
    const opened = await openRecentWork(
      {
        quorvane_connection_status: FULL_AGENT,
        // The service lists one task twice: both go once it is archived.
        read_quorvane_continuity: { ok: [task(1), task(2), task(1)] },
        archive_quorvane_continuity: { ...answer, delayMs: 1000 },
      },
      true,
    );
    const { page } = opened;
    await refresh(page);
    await opened.settle();
    await page.getByRole("button", { name: "Usar este trabalho agora" }).first().click();
    await page.getByRole("button", { name: "Abrir mais opções" }).click();
    await page.getByRole("menuitem", { name: "Trabalhos recentes" }).click();
    await page.getByRole("button", { name: "Arquivar" }).first().click();
    expect(await page.locator(".vorn-unified-history__entry button:not(:disabled)").count()).toBe(0);
    expect(await page.locator(".vorn-unified-history__selection button").isDisabled()).toBe(true);
    await page.clock.runFor(1000);
    await opened.settle();
    expect(await commands(opened, "archive_quorvane_continuity")).toEqual([{ handoffId: 1 }]);
    expect(await feedback(page)).toBe(text);
    expect(await page.locator(".vorn-unified-history__entry strong").allTextContents()).toEqual(titles);
    const archived = titles.length === 1;
    expect(await page.locator(".vorn-unified-history__selection").count()).toBe(archived ? 0 : 1);
    await page.getByRole("button", { name: "Voltar à conversa" }).click();
    expect((await banners(page)).length).toBe(archived ? 0 : 1);
    await closePage(page);
  });

  it("never resumes or archives a task whose id the page cannot hold exactly, nor any task once the connection is gone", async () => {
    const opened = await openRecentWork({
      quorvane_connection_status: [FULL_AGENT, NOT_CONNECTED],
      // 9007199254740993 arrives as 2^53: any use of it would name another task.
      read_quorvane_continuity: { ok: [task(2 ** 53), task(3)] },
      send_quorvane_message: { error: "a conexão desta conta expirou ou foi revogada. Entre novamente para continuar" },
    });
    const { page } = opened;
    await refresh(page);
    const first = page.locator(".vorn-unified-history__entry").first();
    await first.getByRole("button", { name: "Usar este trabalho agora" }).click();
    expect(await feedback(page)).toBe(
      "Esta tarefa não pode ser retomada por esta conexão. Atualize a lista ou conecte sua conta Tavra Bot.",
    );
    await first.getByRole("button", { name: "Arquivar" }).click();
    expect(await feedback(page)).toBe("Esta tarefa não pode ser arquivada por esta conexão.");
    expect(await page.locator("section.vorn-unified-history").count()).toBe(1);

    // The connection goes: the buttons still shown refuse.
    await page.getByRole("button", { name: "Voltar à conversa" }).click();
    await page.fill("#vorn-message", "olá");
    await page.keyboard.press("Enter");
    await expect.poll(() => page.locator(".vorn-local-pill").textContent()).toBe(" Entrar");
    await page.getByRole("button", { name: "Abrir mais opções" }).click();
    await page.getByRole("menuitem", { name: "Trabalhos recentes" }).click();
    const second = page.locator(".vorn-unified-history__entry").nth(1);
    await second.getByRole("button", { name: "Usar este trabalho agora" }).click();
    expect(await feedback(page)).toBe(
      "Esta tarefa não pode ser retomada por esta conexão. Atualize a lista ou conecte sua conta Tavra Bot.",
    );
    await second.getByRole("button", { name: "Arquivar" }).click();
    expect(await feedback(page)).toBe("Esta tarefa não pode ser arquivada por esta conexão.");

    expect(await commands(opened, "archive_quorvane_continuity")).toEqual([]);
    expect(await commands(opened, "send_quorvane_message")).toEqual([{ content: "olá", continuityHandoffId: null, startNewTask: false }]);
    await closePage(page);
  });
});
