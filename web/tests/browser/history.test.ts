import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { FAKE_CLOCK_START, closePage, pageSession, proactiveNotice, type OpenedPage, type PageOptions, type ScriptedAnswer } from "./harness";

const session = pageSession();

const connected = (...scopes: string[]): ScriptedAnswer => ({ ok: { connection: "connected", browser: "opened", scopes } });
const FULL_AGENT = connected("desktop:agent:full");
const WITH_HISTORY = connected("desktop:agent:full", "desktop:history:read");
const WITH_HISTORY_AND_NOTICES = connected("desktop:agent:full", "desktop:history:read", "desktop:activity:read");
const WELCOME = "Olá! Estou pronto para ajudar. Diga o que você precisa.";

const remote = (id: number, role: string, content: string, createdAt = "2026-03-01T14:05:00Z") => ({ id, role, content, createdAt });

const reminder = proactiveNotice("evt_a");

async function openMain(answers: NonNullable<PageOptions["answers"]>): Promise<OpenedPage> {
  const opened = await session.open({ windowLabel: "main", fakeClock: true, timezoneId: "America/Sao_Paulo", answers });
  await opened.page.waitForSelector("main.vorn-shell");
  await opened.settle();
  return opened;
}

async function historyReads(opened: OpenedPage) {
  return (await opened.calls()).filter((call) => call.name === "read_quorvane_history").map((call) => call.args);
}

const conversation = (page: Page) =>
  page.locator(".vorn-messages > article").evaluateAll((articles) =>
    articles.map((article) => [
      article.className,
      article.querySelector(".vorn-message__content > p, .vorn-notice > strong")?.textContent,
      article.querySelector(".vorn-message-copy") !== null,
    ]),
  );

const localHistory = (page: Page) =>
  page.locator(".vorn-history-message").evaluateAll((articles) =>
    articles.map((article) => ({
      className: article.className,
      meta: article.querySelector(".vorn-history-message__meta")?.textContent,
      time: article.querySelector("time")?.getAttribute("datetime"),
      html: article.querySelector(".vorn-history-message__content")?.innerHTML,
    })),
  );

async function openLocalHistory(page: Page) {
  await page.locator(".vorn-history-link").click();
  await page.waitForSelector("section.vorn-history");
}

describe("the local history", () => {
  it("lists every entry in its compact form, and clearing keeps only the notices, with their state", async () => {
    const opened = await openMain({
      quorvane_connection_status: connected("desktop:agent:full", "desktop:activity:read"),
      poll_quorvane_proactive_events: { ok: [reminder] },
      apply_quorvane_proactive_action: { ok: true },
      send_quorvane_message: { ok: { content: "Use `ls -la` e **pronto**" } },
    });
    const { page } = opened;
    await page.getByRole("button", { name: "Adiar" }).click();
    await page.fill("#vorn-message", "Como listo arquivos?");
    await page.keyboard.press("Enter");
    await opened.settle();

    await openLocalHistory(page);
    const header = page.locator(".vorn-history__header");
    expect(await header.locator(".vorn-history__line").textContent()).toBe("4 mensagens nesta janela");
    const start = FAKE_CLOCK_START.getTime();
    expect(await localHistory(page)).toEqual([
      { className: "vorn-history-message vorn-history-message--vorn", meta: "Tavra Bot09:00", time: new Date(start).toISOString(), html: `<p><span>${WELCOME}</span></p>` },
      {
        className: "vorn-history-message vorn-history-message--vorn",
        meta: "Tavra Bot08:00",
        time: "2026-03-02T11:00:00.000Z",
        html: "<p><span>Pagar a conta</span><br><span>Vence hoje</span></p>",
      },
      { className: "vorn-history-message vorn-history-message--user", meta: "Você09:00", time: new Date(start).toISOString(), html: "<p><span>Como listo arquivos?</span></p>" },
      {
        className: "vorn-history-message vorn-history-message--vorn",
        meta: "Tavra Bot09:00",
        time: new Date(start).toISOString(),
        html: "<p><span>Use <code>ls -la</code> e <strong>pronto</strong></span></p>",
      },
    ]);
    const code = await page.locator(".vorn-history-message__content code").evaluate((element) => {
      const style = getComputedStyle(element);
      return Number.parseFloat(style.fontSize) / Number.parseFloat(getComputedStyle(element.parentElement!).fontSize);
    });
    expect(code).toBeCloseTo(0.88, 2);
    expect(await page.locator(".vorn-history__note").textContent()).toBe(
      "O histórico é temporário: ele existe somente enquanto esta janela estiver aberta.",
    );

    const clear = page.getByRole("button", { name: "Limpar histórico local" });
    expect(await clear.getAttribute("title")).toBe("Limpar histórico local");
    await clear.click();
    expect(await header.locator(".vorn-history__line").textContent()).toBe("1 mensagem nesta janela");
    await page.getByRole("button", { name: "Voltar à conversa" }).click();
    expect(await conversation(page)).toEqual([["vorn-message vorn-message--vorn vorn-message--notice", "Pagar a conta", false]]);
    expect(await page.locator(".vorn-notice__status").textContent()).toBe("Adiado por 10 minutos");
    await closePage(page);
  });

  it("shows the empty block with the clear button disabled once nothing is left", async () => {
    const opened = await openMain({});
    const { page } = opened;
    await openLocalHistory(page);
    await page.getByRole("button", { name: "Limpar histórico local" }).click();
    expect(await page.locator(".vorn-history__line").textContent()).toBe("0 mensagens nesta janela");
    expect(await page.getByRole("button", { name: "Limpar histórico local" }).isDisabled()).toBe(true);
    expect(await page.locator(".vorn-history__empty").textContent()).toBe(
      "Sem mensagens nesta janelaAs próximas mensagens locais aparecerão aqui.",
    );
    expect(await page.locator(".vorn-history__list").count()).toBe(0);
    await closePage(page);
  });

  it("refuses to clear while a reply is awaited, and leaves the conversation as it is", async () => {
    const opened = await openMain({
      quorvane_connection_status: FULL_AGENT,
      send_quorvane_message: { ok: { content: "feito" }, delayMs: 5000 },
    });
    const { page } = opened;
    await page.fill("#vorn-message", "demorado");
    await page.keyboard.press("Enter");
    await openLocalHistory(page);
    await page.getByRole("button", { name: "Limpar histórico local" }).click();
    expect(await page.locator(".vorn-chat-feedback").textContent()).toBe(
      "Há uma solicitação em processamento. Aguarde a confirmação antes de limpar a conversa.",
    );
    expect(await page.locator(".vorn-history__line").textContent()).toBe("2 mensagens nesta janela");
    await page.clock.runFor(5000);
    await opened.settle();
    expect(await page.locator(".vorn-history__line").textContent()).toBe("3 mensagens nesta janela");
    await closePage(page);
  });
});

describe("the remote history", () => {
  it("replaces the conversation but its notices, shows the assistant's messages as replies, and keeps repeated ids apart", async () => {
    const opened = await openMain({
      quorvane_connection_status: WITH_HISTORY_AND_NOTICES,
      poll_quorvane_proactive_events: { ok: [reminder] },
      read_quorvane_history: {
        ok: [remote(5, "user", "Oi"), remote(5, "assistant", "Olá"), remote(9007199254740992, "assistant", "<i>sem data</i>", "ontem")],
      },
    });
    const { page } = opened;
    expect(await historyReads(opened)).toEqual([{}]);
    expect(await conversation(page)).toEqual([
      ["vorn-message vorn-message--user", "Oi", false],
      ["vorn-message vorn-message--vorn", "Olá", true],
      ["vorn-message vorn-message--vorn", "<i>sem data</i>", true],
      ["vorn-message vorn-message--vorn vorn-message--notice", "Pagar a conta", false],
    ]);
    await openLocalHistory(page);
    // An unreadable time is the time of the read.
    expect((await localHistory(page)).map((entry) => entry.meta)).toEqual(["Você11:05", "Tavra Bot11:05", "Tavra Bot09:00", "Tavra Bot08:00"]);
    expect(opened.errors).toEqual([]);
    await closePage(page);
  });

  it("reads again for each new status and drops the answer of a read whose status has changed since", async () => {
    const opened = await openMain({
      // A restored connection at the start-up scope: its refresh brings a new status.
      quorvane_connection_status: connected("desktop:bootstrap", "desktop:history:read"),
      refresh_quorvane_connection: WITH_HISTORY,
      read_quorvane_history: [{ ok: [remote(1, "user", "antigo")], delayMs: 5000 }, { ok: [remote(2, "user", "atual")] }],
    });
    const { page } = opened;
    expect(await historyReads(opened)).toEqual([{}, {}]);
    expect(await conversation(page)).toEqual([["vorn-message vorn-message--user", "atual", false]]);
    await page.clock.runFor(5000);
    await opened.settle();
    expect(await conversation(page)).toEqual([["vorn-message vorn-message--user", "atual", false]]);
    await closePage(page);
  });

  it("shows exactly the latest read's messages when the service repeats an id and the order changes", async () => {
    const opened = await openMain({
      quorvane_connection_status: connected("desktop:bootstrap", "desktop:history:read"),
      refresh_quorvane_connection: { ...WITH_HISTORY, delayMs: 1000 },
      read_quorvane_history: [
        { ok: [remote(5, "user", "a"), remote(5, "user", "b"), remote(6, "user", "c")] },
        { ok: [remote(6, "user", "c"), remote(5, "user", "b"), remote(7, "user", "d"), remote(5, "user", "a")] },
      ],
    });
    const { page } = opened;
    const texts = () => page.locator(".vorn-message__content > p").allTextContents();
    expect(await texts()).toEqual(["a", "b", "c"]);
    await page.clock.runFor(1000);
    await opened.settle();
    expect(await texts()).toEqual(["c", "b", "d", "a"]);
    await closePage(page);
  });

  it.each<{ name: string; status: ScriptedAnswer; answer: ScriptedAnswer; reads: number }>([
    { name: "a failed read", status: WITH_HISTORY, answer: { error: "não foi possível atualizar o histórico remoto agora" }, reads: 1 },
    { name: "an empty history", status: WITH_HISTORY, answer: { ok: [] }, reads: 1 },
    { name: "an answer of the wrong shape", status: WITH_HISTORY, answer: { ok: { messages: [remote(1, "user", "x")] } }, reads: 1 },
    { name: "a connection without the history scope", status: FULL_AGENT, answer: { ok: [remote(1, "user", "x")] }, reads: 0 },
  ])("leaves the welcome in place after $name", async ({ status, answer, reads }) => {
    const opened = await openMain({ quorvane_connection_status: status, read_quorvane_history: answer });
    expect(await historyReads(opened)).toHaveLength(reads);
    expect(await conversation(opened.page)).toEqual([["vorn-message vorn-message--vorn", WELCOME, true]]);
    await closePage(opened.page);
  });
});

describe("the status read again after a failed notice poll", () => {
  const POLL_FAILED = "não foi possível atualizar seus avisos agora";
  const LOST_REPLY =
    "a conexão foi interrompida antes da confirmação final. O Tavra Bot não reenviou a solicitação para evitar duplicar uma ação externa; consulte o histórico antes de tentar novamente";
  const HISTORY = [remote(1, "user", "Oi"), remote(2, "assistant", "Olá")];

  const callsOf = async (opened: OpenedPage, name: string) => (await opened.calls()).filter((call) => call.name === name);

  async function send(opened: OpenedPage, text: string) {
    await opened.page.fill("#vorn-message", text);
    await opened.page.keyboard.press("Enter");
    await opened.settle();
  }

  async function runFor(opened: OpenedPage, ms: number) {
    await opened.page.clock.runFor(ms);
    await opened.settle();
  }

  // The entries with their delivery labels, without the indicator that the assistant is thinking.
  const delivered = (page: Page) =>
    page.locator(".vorn-messages > article:not(.vorn-message--thinking)").evaluateAll((articles) =>
      articles.map((article) => [
        article.querySelector(".vorn-message__content > p")?.textContent,
        article.querySelector(".vorn-message__delivery")?.textContent ?? null,
      ]),
    );

  it("finding the same status, leaves the conversation, its unconfirmed and in-flight messages and the history as they are", async () => {
    const opened = await openMain({
      quorvane_connection_status: WITH_HISTORY_AND_NOTICES,
      read_quorvane_history: { ok: HISTORY },
      poll_quorvane_proactive_events: [{ ok: [] }, { error: POLL_FAILED }],
      send_quorvane_message: [{ error: LOST_REPLY }, { ok: { content: "Feito." }, delayMs: 45_000 }],
    });
    const { page } = opened;
    await send(opened, "olá incerto");
    // A pending entry's id is its send time: the clock moves on between the two sends.
    await runFor(opened, 1000);
    await send(opened, "em andamento");
    const unconfirmed = ["olá incerto", "Confirmação pendente — não reenvie esta solicitação"];
    const inFlight = ["em andamento", "Solicitação em processamento no Tavra Bot"];

    await runFor(opened, 29_000);
    expect(await delivered(page)).toEqual([["Oi", null], ["Olá", null], unconfirmed, inFlight]);
    await runFor(opened, 90_000);
    expect(await delivered(page)).toEqual([["Oi", null], ["Olá", null], unconfirmed, ["em andamento", null], ["Feito.", null]]);

    // Each failed poll reads the status once, and nothing more.
    const failedPolls = (await callsOf(opened, "poll_quorvane_proactive_events")).length - 1;
    expect(failedPolls).toBe(4);
    expect(await callsOf(opened, "quorvane_connection_status")).toHaveLength(1 + failedPolls);
    expect(await historyReads(opened)).toHaveLength(1);
    expect(await page.locator(".vorn-local-pill").textContent()).toBe(" Conectado");
    expect(opened.errors).toEqual([]);
    await closePage(page);
  });

  it.each<{ name: string; found: ScriptedAnswer; pill: string; login: string[]; historyReads: number; conversation: string[] }>([
    {
      name: "an ended connection offers to connect again",
      found: { ok: { connection: "failed", browser: "notOpened", scopes: [] } },
      pill: " Entrar",
      login: ["Entrar novamente "],
      historyReads: 1,
      conversation: ["Oi", "Olá", "olá incerto"],
    },
    {
      name: "a status with other scopes reads the history again",
      found: connected("desktop:agent:full", "desktop:history:read"),
      pill: " Conectado",
      login: [],
      historyReads: 2,
      conversation: ["Oi", "Olá"],
    },
  ])("finding a changed status: $name", async ({ found, pill, login, historyReads: reads, conversation: texts }) => {
    const opened = await openMain({
      quorvane_connection_status: [WITH_HISTORY_AND_NOTICES, found],
      read_quorvane_history: { ok: HISTORY },
      poll_quorvane_proactive_events: [{ ok: [] }, { error: POLL_FAILED }],
      send_quorvane_message: { error: LOST_REPLY },
    });
    const { page } = opened;
    await send(opened, "olá incerto");
    await runFor(opened, 30_000);
    expect(await page.locator(".vorn-local-pill").textContent()).toBe(pill);
    expect(await page.locator(".vorn-connection-summary--login button").allTextContents()).toEqual(login);
    expect(await historyReads(opened)).toHaveLength(reads);
    expect((await delivered(page)).map(([text]) => text)).toEqual(texts);
    await closePage(page);
  });
});
