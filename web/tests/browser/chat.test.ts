import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { closePage, pageSession, type OpenedPage, type PageOptions, type ScriptedAnswer } from "./harness";

const session = pageSession();

const TEXT_AREA = "#vorn-message";
const PICKER = 'input[type="file"]';

const status = (connection: string, ...scopes: string[]): ScriptedAnswer => ({
  ok: { connection, browser: connection === "connected" ? "opened" : "notOpened", scopes },
});
const FULL_AGENT = status("connected", "desktop:agent:full", "desktop:chat:write");
const FULL_AGENT_WITH_MEDIA = status("connected", "desktop:agent:full", "desktop:chat:write", "desktop:media:write");
const BOOTSTRAP = status("connected", "desktop:bootstrap");

// The send commands' own texts.
const LOST_REPLY =
  "a conexão foi interrompida antes da confirmação final. O Tavra Bot não reenviou a solicitação para evitar duplicar uma ação externa; consulte o histórico antes de tentar novamente";
const EXPIRED = "a conexão desta conta expirou ou foi revogada. Entre novamente para continuar";
const NOT_CONNECTED = "conecte sua conta Tavra Bot antes de enviar uma mensagem";
const GENERIC = "não foi possível concluir o chat conectado agora; seu rascunho foi preservado nesta janela";
const MEDIA_LOST_REPLY = "a conexão foi interrompida antes da confirmação final. Seu envio não foi repetido";
const MEDIA_EXPIRED = "a conexão da sua conta expirou. Entre novamente para continuar";

const WELCOME = "Olá! Estou pronto para ajudar. Diga o que você precisa.";
const PROCESSING_LABEL = "Solicitação em processamento no Tavra Bot";
const UNCERTAIN_LABEL = "Confirmação pendente — não reenvie esta solicitação";

// A one-pixel PNG.
const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==",
  "base64",
);

type Answers = NonNullable<PageOptions["answers"]>;

async function openMain(answers: Answers, options: Partial<PageOptions> = {}): Promise<OpenedPage> {
  const opened = await session.open({ windowLabel: "main", answers, ...options });
  await opened.page.waitForSelector("main.vorn-shell");
  return opened;
}

async function commandCalls(opened: OpenedPage, name: string) {
  return (await opened.calls()).filter((call) => call.name === name).map((call) => call.args);
}

// Every entry of the conversation: its classes, its text and what it shows under the text.
const entries = (page: Page) =>
  page.locator(".vorn-messages > article").evaluateAll((articles) =>
    articles.map((article) => ({
      className: article.className,
      text: article.querySelector(".vorn-message__content > p")?.textContent ?? null,
      delivery: article.querySelector(".vorn-message__delivery")?.textContent ?? null,
      copy: article.querySelector(".vorn-message-copy") !== null,
    })),
  );

const chatFeedback = (page: Page) => page.locator(".vorn-chat-feedback").textContent();

async function send(page: Page, text: string) {
  await page.fill(TEXT_AREA, text);
  await page.locator(TEXT_AREA).press("Enter");
}

describe("sending from each connection state", () => {
  it("answers locally after 520 ms outside the shell", async () => {
    const opened = await session.open({ windowLabel: null, fakeClock: true });
    const { page } = opened;
    await page.waitForSelector(TEXT_AREA);
    await send(page, "  olá  ");
    expect(await entries(page)).toEqual([
      { className: "vorn-message vorn-message--vorn", text: WELCOME, delivery: null, copy: true },
      { className: "vorn-message vorn-message--user vorn-message--processing", text: "olá", delivery: PROCESSING_LABEL, copy: false },
      { className: "vorn-message vorn-message--vorn vorn-message--thinking", text: null, delivery: null, copy: false },
    ]);
    expect(await chatFeedback(page)).toBe("Processando…");
    expect(await page.inputValue(TEXT_AREA)).toBe("");

    await page.clock.runFor(519);
    expect((await entries(page)).length).toBe(3);
    await page.clock.runFor(1);
    await expect.poll(() => entries(page)).toEqual([
      { className: "vorn-message vorn-message--vorn", text: WELCOME, delivery: null, copy: true },
      { className: "vorn-message vorn-message--user", text: "olá", delivery: null, copy: false },
      {
        className: "vorn-message vorn-message--vorn",
        text: "Conecte sua conta Tavra Bot para enviar uma mensagem.",
        delivery: null,
        copy: true,
      },
    ]);
    expect(await chatFeedback(page)).toBe("Resposta recebida.");
    expect(await page.locator(".vorn-status").textContent()).toBe("Pronto");
    expect(opened.errors).toEqual([]);
    await closePage(page);
  });

  const CONNECT_FIRST = "Conecte sua conta Tavra Bot para começar. Seu texto continua no campo de mensagem.";
  it.each<{ name: string; answers: Answers; text: string }>([
    { name: "not connected", answers: { quorvane_connection_status: status("notConnected") }, text: CONNECT_FIRST },
    { name: "authorizing", answers: { quorvane_connection_status: status("authorizing") }, text: CONNECT_FIRST },
    { name: "failed", answers: { quorvane_connection_status: status("failed") }, text: CONNECT_FIRST },
    { name: "a failed status read", answers: { quorvane_connection_status: { error: "falhou" } }, text: CONNECT_FIRST },
    {
      name: "finalizing",
      answers: { quorvane_connection_status: BOOTSTRAP, refresh_quorvane_connection: BOOTSTRAP },
      text: "Estamos preparando sua conexão. Aguarde alguns segundos e tente enviar novamente; seu rascunho foi preservado.",
    },
  ])("refuses a send while $name and keeps the draft", async ({ answers, text }) => {
    const opened = await openMain(answers);
    const { page } = opened;
    await page.waitForSelector(".vorn-local-pill");
    await expect.poll(async () => (await opened.calls()).length).toBeGreaterThanOrEqual(4);
    await send(page, " rascunho ");
    await expect.poll(() => chatFeedback(page)).toBe(text);
    expect(await page.inputValue(TEXT_AREA)).toBe(" rascunho ");
    expect((await entries(page)).map((entry) => entry.text)).toEqual([WELCOME]);
    expect(await commandCalls(opened, "send_quorvane_message")).toEqual([]);
    await closePage(page);
  });

  it("sends the trimmed text on the full agent and appends the reply", async () => {
    const opened = await openMain({
      quorvane_connection_status: FULL_AGENT,
      send_quorvane_message: { ok: { content: "Resposta **forte**" }, delayMs: 3000 },
    }, { fakeClock: true });
    const { page } = opened;
    await page.waitForSelector(".vorn-format-bar");
    await send(page, "\n  Qual é o plano?  \n");
    expect(await page.locator(".vorn-message--thinking").getAttribute("aria-label")).toBe("Tavra Bot está pensando");
    expect(await page.locator(".vorn-messages .vorn-avatar").evaluateAll((all) => all.map((a) => a.className))).toEqual([
      "vorn-avatar vorn-avatar--thinking",
      "vorn-avatar vorn-avatar--thinking",
    ]);
    expect(await page.locator(".vorn-message__delivery").getAttribute("role")).toBe("status");
    expect(await page.locator(".vorn-message__delivery").getAttribute("class")).toBe(
      "vorn-message__delivery vorn-message__delivery--processing",
    );
    expect(await chatFeedback(page)).toBe("Consultando o Tavra Bot…");
    expect(await page.locator(".vorn-status").textContent()).toBe("Pensando");
    expect(await page.locator(TEXT_AREA).isDisabled()).toBe(true);
    await expect.poll(() => commandCalls(opened, "set_avatar_visual_state")).toEqual([{ state: "ready" }, { state: "thinking" }]);

    await page.clock.runFor(3000);
    await expect.poll(() => chatFeedback(page)).toBe("Resposta recebida.");
    expect(await entries(page)).toEqual([
      { className: "vorn-message vorn-message--vorn", text: WELCOME, delivery: null, copy: true },
      { className: "vorn-message vorn-message--user", text: "Qual é o plano?", delivery: null, copy: false },
      { className: "vorn-message vorn-message--vorn", text: "Resposta forte", delivery: null, copy: true },
    ]);
    expect(await page.locator(".vorn-messages strong").textContent()).toBe("forte");
    expect(await commandCalls(opened, "send_quorvane_message")).toEqual([
      { content: "Qual é o plano?", continuityHandoffId: null, startNewTask: false },
    ]);
    expect(await page.locator(".vorn-conversation").getAttribute("aria-label")).toBe("Conversa com o Tavra Bot");
    expect(await page.locator(".vorn-history-link__badge").textContent()).toBe("3");
    await expect.poll(() => commandCalls(opened, "set_avatar_visual_state")).toEqual([
      { state: "ready" },
      { state: "thinking" },
      { state: "ready" },
    ]);
    expect(opened.errors).toEqual([]);
    await closePage(page);
  });

  it("blocks a second send after a collapse until the first has ended, and keeps its reply", async () => {
    const opened = await openMain(
      {
        quorvane_connection_status: FULL_AGENT,
        "window.hide": { error: "operação não permitida nesta janela" },
        send_quorvane_message: { ok: { content: "pronto" }, delayMs: 2000 },
      },
      { fakeClock: true },
    );
    const { page } = opened;
    await page.waitForSelector(".vorn-format-bar");
    await send(page, "primeira");
    await page.getByRole("button", { name: "Recolher Tavra Bot" }).click();
    expect(await page.locator(".vorn-launcher__indicator").getAttribute("class")).toBe(
      "vorn-launcher__indicator vorn-launcher__indicator--ready",
    );
    await page.locator(".vorn-launcher").click();
    await send(page, "segunda");
    expect(await page.inputValue(TEXT_AREA)).toBe("segunda");
    expect(await commandCalls(opened, "send_quorvane_message")).toHaveLength(1);

    await page.clock.runFor(2000);
    await expect.poll(async () => (await entries(page)).map((entry) => entry.text)).toEqual([WELCOME, "primeira", "pronto"]);
    await closePage(page);
  });
});

describe("failed sends", () => {
  it.each<{ name: string; error: string; kept: boolean; reread: boolean }>([
    { name: "a lost reply", error: LOST_REPLY, kept: true, reread: false },
    { name: "an expired connection", error: EXPIRED, kept: false, reread: true },
    // The service ended the connection in the background: the back end knew before the page.
    { name: "a connection ended before the send", error: NOT_CONNECTED, kept: false, reread: true },
    { name: "any other failure", error: GENERIC, kept: false, reread: false },
  ])("after $name", async ({ error, kept, reread }) => {
    const opened = await openMain({
      quorvane_connection_status: [FULL_AGENT, status("failed")],
      send_quorvane_message: { error },
    });
    const { page } = opened;
    await page.waitForSelector(".vorn-format-bar");
    await send(page, "  apague os rascunhos  ");
    await expect.poll(() => chatFeedback(page)).not.toBe("Consultando o Tavra Bot…");

    if (kept) {
      expect(await chatFeedback(page)).toBe(`${error} A solicitação continua visível acima como confirmação pendente.`);
      expect((await entries(page))[1]).toEqual({
        className: "vorn-message vorn-message--user vorn-message--uncertain",
        text: "apague os rascunhos",
        delivery: UNCERTAIN_LABEL,
        copy: false,
      });
      expect(await page.inputValue(TEXT_AREA)).toBe("");
    } else {
      expect(await chatFeedback(page)).toBe(`${error} O texto voltou ao Composer; nada foi reenviado.`);
      expect((await entries(page)).map((entry) => entry.text)).toEqual([WELCOME]);
      expect(await page.inputValue(TEXT_AREA)).toBe("apague os rascunhos");
    }
    expect(await page.locator(".vorn-status").textContent()).toBe("Pronto");

    if (reread) {
      await expect.poll(() => commandCalls(opened, "quorvane_connection_status")).toHaveLength(2);
      await expect.poll(() => page.locator(".vorn-connection-summary button").textContent()).toBe("Entrar novamente ");
      expect(await page.locator(".vorn-local-pill").textContent()).toBe(" Entrar");
    } else {
      await opened.settle();
      expect(await commandCalls(opened, "quorvane_connection_status")).toHaveLength(1);
    }
    expect(await commandCalls(opened, "send_quorvane_message")).toHaveLength(1);
    await closePage(page);
  });
});

describe("sending files", () => {
  const png = { name: "foto.png", mimeType: "image/png", buffer: PNG };

  it("sends the files' bytes with the media command and shows them under the message", async () => {
    const opened = await openMain({
      quorvane_connection_status: FULL_AGENT_WITH_MEDIA,
      send_quorvane_message_with_media: { ok: { content: "Vi a imagem." } },
    });
    const { page } = opened;
    await page.waitForSelector(".vorn-format-bar");
    await page.setInputFiles(PICKER, [png]);
    await page.waitForSelector(".vorn-composer__attachments");
    await page.locator(".vorn-composer__submit").click();
    await expect.poll(() => chatFeedback(page)).toBe(
      "Resposta recebida. Os anexos foram usados somente neste chat; não são entregues automaticamente a ferramentas, canais ou automações.",
    );
    expect(await commandCalls(opened, "send_quorvane_message_with_media")).toEqual([
      { content: "", attachments: [{ name: "foto.png", mimeType: "image/png", bytes: [...PNG] }] },
    ]);
    expect(await commandCalls(opened, "send_quorvane_message")).toEqual([]);
    expect((await entries(page)).map((entry) => entry.text)).toEqual([WELCOME, "Anexos enviados para este chat", "Vi a imagem."]);
    const chips = page.locator(".vorn-message--user .vorn-attachment-chips");
    expect(await chips.getAttribute("aria-label")).toBe("1 anexo local");
    expect(await chips.locator(".vorn-attachment-chip__remove").count()).toBe(0);
    expect(await page.locator(".vorn-composer__attachments").count()).toBe(0);
    await closePage(page);
  });

  it.each<{ name: string; error: string; kept: boolean; reread: boolean }>([
    { name: "a lost reply", error: MEDIA_LOST_REPLY, kept: true, reread: false },
    { name: "an expired connection", error: MEDIA_EXPIRED, kept: false, reread: true },
  ])("after $name, reads the status again: $reread", async ({ error, kept, reread }) => {
    const opened = await openMain({
      quorvane_connection_status: [FULL_AGENT_WITH_MEDIA, status("failed")],
      send_quorvane_message_with_media: { error },
    });
    const { page } = opened;
    await page.waitForSelector(".vorn-format-bar");
    await page.setInputFiles(PICKER, [png]);
    await send(page, "veja");
    await expect.poll(() => chatFeedback(page)).not.toBe("Enviando seu arquivo ou áudio…");
    if (kept) {
      expect((await entries(page))[1]?.delivery).toBe(UNCERTAIN_LABEL);
      expect(await page.locator(".vorn-composer__attachments").count()).toBe(0);
    } else {
      expect(await page.locator(".vorn-composer__attachments .vorn-attachment-chip__name").allTextContents()).toEqual(["foto.png"]);
      expect(await page.locator(".vorn-attachment-feedback").textContent()).toBe(
        "Os anexos voltaram ao Composer e permanecem somente nesta janela.",
      );
      expect(await page.inputValue(TEXT_AREA)).toBe("veja");
    }
    await opened.settle();
    expect(await commandCalls(opened, "quorvane_connection_status")).toHaveLength(reread ? 2 : 1);
    expect(await page.locator(".vorn-local-pill").textContent()).toBe(reread ? " Entrar" : " Conectado");
    await closePage(page);
  });

  it("refuses a file that is not for analysis without the media scope, but sends a JPEG alone", async () => {
    const opened = await openMain({
      quorvane_connection_status: FULL_AGENT,
      send_quorvane_message_with_media: { ok: { content: "ok" } },
    });
    const { page } = opened;
    await page.waitForSelector(".vorn-format-bar");
    await page.setInputFiles(PICKER, [png]);
    await page.waitForSelector(".vorn-composer__attachments");
    await page.locator(".vorn-composer__submit").click();
    expect(await chatFeedback(page)).toBe("Para enviar um arquivo ou áudio, entre novamente com sua conta Tavra Bot.");
    expect(await page.locator(".vorn-composer__attachments .vorn-attachment-chip").count()).toBe(1);

    await page.getByRole("button", { name: "Remover foto.png" }).click();
    await page.setInputFiles(PICKER, [{ name: "foto.jpg", mimeType: "image/jpeg", buffer: PNG }]);
    await page.waitForSelector(".vorn-composer__attachments");
    await page.locator(".vorn-composer__submit").click();
    await expect.poll(() => commandCalls(opened, "send_quorvane_message_with_media")).toHaveLength(1);
    expect(await commandCalls(opened, "send_quorvane_message")).toEqual([]);
    await closePage(page);
  });
});

describe("the new-task choice", () => {
  it("goes with the next text message only, and is used up by its success", async () => {
    const opened = await openMain({
      quorvane_connection_status: FULL_AGENT_WITH_MEDIA,
      send_quorvane_message: { ok: { content: "feito" } },
      send_quorvane_message_with_media: { ok: { content: "visto" } },
    });
    const { page } = opened;
    await page.waitForSelector(".vorn-format-bar");
    await page.getByRole("button", { name: "Abrir mais opções" }).click();
    await page.getByRole("menuitem", { name: "Novo assunto" }).click();

    await page.setInputFiles(PICKER, [{ name: "foto.png", mimeType: "image/png", buffer: PNG }]);
    await send(page, "com arquivo");
    await expect.poll(() => commandCalls(opened, "send_quorvane_message_with_media")).toHaveLength(1);
    await expect.poll(() => chatFeedback(page)).toMatch(/^Resposta recebida\. Os anexos/);
    await send(page, "primeira");
    await expect.poll(() => commandCalls(opened, "send_quorvane_message")).toHaveLength(1);
    await expect.poll(() => page.locator(TEXT_AREA).isDisabled()).toBe(false);
    await send(page, "segunda");
    await expect.poll(() => commandCalls(opened, "send_quorvane_message")).toEqual([
      { content: "primeira", continuityHandoffId: null, startNewTask: true },
      { content: "segunda", continuityHandoffId: null, startNewTask: false },
    ]);
    await closePage(page);
  });
});

describe("message content", () => {
  it("shows a reply line by line with its markup, and opens a link outside the app window", async () => {
    // The route below is set on the context: one of the test's own.
    const opened = await openMain(
      {
        quorvane_connection_status: FULL_AGENT,
        send_quorvane_message: {
          ok: { content: "um **dois** _três_\r\n`quatro` [site](https://tavra.invalid/docs)\n<b>cinco</b>" },
        },
      },
      { ownContext: true },
    );
    const { page } = opened;
    const leftTheMachine: string[] = [];
    await page.context().route(/^https?:\/\/(?!127\.0\.0\.1[:/])/, (route) => {
      leftTheMachine.push(route.request().url());
      return route.abort();
    });
    await page.waitForSelector(".vorn-format-bar");
    await send(page, "formatos");
    const reply = page.locator(".vorn-message--vorn .vorn-message__content > p").last();
    await reply.waitFor();
    expect(await reply.innerHTML()).toBe(
      '<span>um <strong>dois</strong> <em>três</em></span><br><span><code>quatro</code> ' +
        '<a href="https://tavra.invalid/docs" target="_blank" rel="noreferrer">site</a></span><br>' +
        "<span>&lt;b&gt;cinco&lt;/b&gt;</span>",
    );

    const pageUrl = page.url();
    const popup = page.waitForEvent("popup");
    await reply.locator("a").click();
    await popup;
    expect(page.url()).toBe(pageUrl);
    expect(leftTheMachine).toEqual(["https://tavra.invalid/docs"]);
    await closePage(page);
  });

  it("copies a reply with its markup and says so for 1,600 ms", async () => {
    const opened = await openMain(
      { quorvane_connection_status: FULL_AGENT, send_quorvane_message: { ok: { content: "use **isto**" } } },
      { fakeClock: true },
    );
    const { page } = opened;
    await page.evaluate(() => {
      const g = globalThis as { __copied?: string[] };
      g.__copied = [];
      Object.defineProperty(navigator, "clipboard", {
        value: { writeText: (text: string) => (g.__copied!.push(text), Promise.resolve()) },
      });
    });
    await page.waitForSelector(".vorn-format-bar");
    await send(page, "e agora?");
    await page.waitForSelector(".vorn-message--vorn:nth-child(3)");
    expect((await entries(page)).map((entry) => entry.copy)).toEqual([true, false, true]);

    const copy = page.locator(".vorn-message-copy").last();
    expect([await copy.textContent(), await copy.getAttribute("aria-label")]).toEqual([" Copiar", "Copiar resposta"]);
    await copy.click();
    await expect.poll(() => copy.textContent()).toBe(" Copiado");
    expect(await copy.getAttribute("aria-label")).toBe("Resposta copiada");
    expect(await page.evaluate(() => (globalThis as { __copied?: string[] }).__copied)).toEqual(["use **isto**"]);
    await page.clock.runFor(1599);
    expect(await copy.textContent()).toBe(" Copiado");
    await page.clock.runFor(1);
    await expect.poll(() => copy.textContent()).toBe(" Copiar");
    await closePage(page);
  });

  it("leaves the button as it is without a clipboard, or when the write fails", async () => {
    const opened = await session.open({ windowLabel: null });
    const { page } = opened;
    await page.waitForSelector(".vorn-message-copy");
    const withoutClipboard = () => {
      Object.defineProperty(navigator, "clipboard", { value: undefined, configurable: true });
    };
    const refusingClipboard = () => {
      Object.defineProperty(navigator, "clipboard", {
        value: { writeText: () => Promise.reject(new Error("negado")) },
        configurable: true,
      });
    };
    for (const setUp of [withoutClipboard, refusingClipboard]) {
      await page.evaluate(setUp);
      await page.locator(".vorn-message-copy").click();
      await opened.settle();
      expect(await page.locator(".vorn-message-copy").getAttribute("aria-label")).toBe("Copiar resposta");
    }
    await closePage(page);
  });
});
