import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { closePage, pageSession, type OpenedPage, type PageOptions, type ScriptedAnswer } from "./harness";

const session = pageSession();

type Answers = NonNullable<PageOptions["answers"]>;

const status = (connection: string, ...scopes: string[]): ScriptedAnswer => ({
  ok: { connection, browser: connection === "notConnected" || connection === "failed" ? "notOpened" : "opened", scopes },
});
const NOT_CONNECTED = status("notConnected");
const AUTHORIZING = status("authorizing");
const FAILED = status("failed");
const BOOTSTRAP = status("connected", "desktop:bootstrap");
const FULL_AGENT = status("connected", "desktop:agent:full", "desktop:chat:write");
const VAULT_READY: ScriptedAnswer = { ok: { status: "ready", pairing: "notConnected" } };
const EXPIRED = "a conexão desta conta expirou ou foi revogada. Entre novamente para continuar";

const BROWSER_OPENED =
  "O navegador foi aberto. Entre na sua conta Tavra Bot e confirme este computador; o aplicativo concluirá a conexão automaticamente em alguns segundos.";

async function openMain(answers: Answers, options: Partial<PageOptions> = {}): Promise<OpenedPage> {
  const opened = await session.open({ windowLabel: "main", answers, ...options });
  await opened.page.waitForSelector("main.vorn-shell");
  return opened;
}

async function callCount(opened: OpenedPage, name: string): Promise<number> {
  return (await opened.calls()).filter((call) => call.name === name).length;
}

async function openSettings(page: Page) {
  await page.getByRole("button", { name: "Abrir mais opções" }).click();
  await page.getByRole("menuitem", { name: "Conta e atualizações" }).click();
}

const pill = (page: Page) => page.locator(".vorn-local-pill").textContent().then((text) => text?.trim());
const loginCard = (page: Page) => page.locator("section.vorn-connection-summary");
const accountSection = (page: Page) => page.locator("section.vorn-pairing");

// What the login card and the account section show, as a person reads them.
async function accountView(page: Page) {
  await openSettings(page);
  const section = accountSection(page);
  const shown = {
    className: await section.getAttribute("class"),
    word: await section.locator(".vorn-pairing__heading strong").textContent(),
    copy: await section.locator(".vorn-pairing__copy").allTextContents(),
    notice: await section.locator(".vorn-pairing__notice").allTextContents(),
    buttons: await section.locator("button").evaluateAll((all) =>
      all.map((button) => [button.textContent, (button as HTMLButtonElement).disabled]),
    ),
  };
  await page.getByRole("button", { name: "Fechar ajustes de conexão" }).click();
  return shown;
}

async function loginCardView(page: Page) {
  if ((await loginCard(page).count()) === 0) {
    return null;
  }
  const button = loginCard(page).locator("button");
  return {
    title: await loginCard(page).locator("strong").textContent(),
    line: await loginCard(page).locator("span:not(.vorn-connection-summary__icon)").textContent(),
    button: [await button.textContent(), await button.isDisabled()],
  };
}

describe("login card and account section", () => {
  const CONNECTED_COPY = "Sua conta está conectada neste Mac. Você já pode conversar com o Tavra Bot.";
  it.each<{ name: string; answers: Answers; pill: string; card: unknown; section: unknown }>([
    {
      name: "not connected",
      answers: { quorvane_connection_status: NOT_CONNECTED },
      pill: "Entrar",
      card: {
        title: "Conecte sua conta Tavra Bot",
        line: "Use o mesmo login da plataforma web para começar.",
        button: ["Entrar ", false],
      },
      section: {
        className: "vorn-pairing vorn-pairing--notConnected",
        word: "Ainda não conectado",
        copy: ["Use sua conta Tavra Bot. Sua senha não é armazenada no aplicativo."],
        notice: [],
        buttons: [[" Entrar com Tavra Bot", false]],
      },
    },
    {
      name: "authorizing",
      answers: { quorvane_connection_status: AUTHORIZING, complete_quorvane_browser_approval: AUTHORIZING },
      pill: "Entrar",
      card: { title: "Conectando sua conta", line: "Use o mesmo login da plataforma web para começar.", button: ["Entrar ", true] },
      section: {
        className: "vorn-pairing vorn-pairing--authorizing",
        word: "Aguardando confirmação no navegador",
        copy: ["Conclua o login e confirme este computador no navegador. O Tavra Bot termina a conexão automaticamente."],
        notice: [],
        buttons: [],
      },
    },
    {
      name: "failed",
      answers: { quorvane_connection_status: FAILED },
      pill: "Entrar",
      card: {
        title: "Conecte sua conta Tavra Bot",
        line: "A conexão precisa ser refeita para continuar.",
        button: ["Entrar novamente ", false],
      },
      section: {
        className: "vorn-pairing vorn-pairing--failed",
        word: "Conexão não concluída",
        copy: ["A conexão deste Mac expirou ou não respondeu. Entre novamente para continuar."],
        notice: [],
        buttons: [[" Entrar novamente", false]],
      },
    },
    {
      name: "connected while finalizing",
      answers: { quorvane_connection_status: BOOTSTRAP, refresh_quorvane_connection: BOOTSTRAP },
      pill: "Conectado",
      card: null,
      section: {
        className: "vorn-pairing vorn-pairing--connected",
        word: "Finalizando conexão",
        copy: [CONNECTED_COPY],
        notice: ["Finalizando a conexão…"],
        buttons: [],
      },
    },
    {
      name: "connected with the full agent",
      answers: { quorvane_connection_status: FULL_AGENT },
      pill: "Conectado",
      card: null,
      section: {
        className: "vorn-pairing vorn-pairing--connected",
        word: "Conectado",
        copy: [CONNECTED_COPY],
        notice: [],
        buttons: [[" Desconectar", false]],
      },
    },
  ])("$name", async ({ answers, pill: pillWord, card, section }) => {
    const opened = await openMain({ secure_vault_status: VAULT_READY, ...answers });
    const { page } = opened;
    await expect.poll(() => pill(page)).toBe(pillWord);
    // The pill says "Entrar" before the status has been read too; the card shows only after.
    await expect.poll(() => loginCardView(page)).toEqual(card);
    await opened.settle();
    expect(await accountView(page)).toEqual(section);
    expect(opened.errors).toEqual([]);
    await closePage(page);
  });

  it("shows nothing of the account before the status has been read", async () => {
    const opened = await openMain({ quorvane_connection_status: { ...NOT_CONNECTED, delayMs: 60_000 } }, { fakeClock: true });
    const { page } = opened;
    await openSettings(page);
    expect(await page.locator(".vorn-connection-settings").count()).toBe(1);
    expect(await accountSection(page).count()).toBe(0);
    expect(await loginCard(page).count()).toBe(0);
    expect(await pill(page)).toBe("Entrar");
    await closePage(page);
  });
});

describe("logging in", () => {
  it("asks through the vault dialog, starts the login once and polls at once", async () => {
    const opened = await openMain({
      secure_vault_status: VAULT_READY,
      quorvane_connection_status: NOT_CONNECTED,
      begin_quorvane_login: AUTHORIZING,
      complete_quorvane_browser_approval: AUTHORIZING,
    });
    const { page } = opened;
    await loginCard(page).locator("button").click();
    const dialog = page.getByRole("dialog");
    expect(await dialog.getAttribute("aria-modal")).toBe("true");
    expect(await dialog.getAttribute("aria-labelledby")).toBe("vorn-vault-dialog-title");
    expect(await page.locator("#vorn-vault-dialog-title").textContent()).toBe("Uma confirmação do macOS");
    expect(await dialog.locator(":scope > div > p").textContent()).toBe("Proteger este Mac");
    expect(await dialog.locator(":scope > p").textContent()).toBe(
      "Na próxima etapa, o macOS pedirá sua confirmação para guardar a conexão segura do Tavra Bot neste computador. Escolha Permitir Sempre; sua senha não é enviada ao aplicativo.",
    );
    expect(await dialog.locator(":scope > p > strong").textContent()).toBe("Permitir Sempre");
    expect(await dialog.locator(".vorn-vault-dialog__actions button").allTextContents()).toEqual([
      "Agora não",
      " Continuar e conectar",
    ]);
    expect(await page.locator("main.vorn-shell > *").first().getAttribute("class")).toBe("vorn-vault-dialog-backdrop");
    // The panel behind the dialog shows through blurred, by the shell's class: the main window's
    // engine applies no :has() rule.
    const behindFilter = () => page.locator(".vorn-titlebar").evaluate((element) => getComputedStyle(element).filter);
    expect(await behindFilter()).toBe("blur(8px)");
    expect(await page.locator("main.vorn-shell").getAttribute("class")).toBe("vorn-shell is-dialog-open");
    const rulesWithHas = await page.evaluate(() => {
      const selectors = (rules: CSSRuleList): string[] =>
        [...rules].flatMap((rule) =>
          rule instanceof CSSStyleRule ? [rule.selectorText] : rule instanceof CSSGroupingRule ? selectors(rule.cssRules) : [],
        );
      return [...document.styleSheets].flatMap((sheet) => selectors(sheet.cssRules)).filter((selector) => selector.includes(":has("));
    });
    expect(rulesWithHas).toEqual([]);

    await page.keyboard.press("Escape");
    await page.mouse.click(5, 5);
    expect(await dialog.count()).toBe(1);
    await page.getByRole("button", { name: "Agora não" }).click();
    expect(await dialog.count()).toBe(0);
    expect(await behindFilter()).toBe("none");
    expect(await page.locator("main.vorn-shell").getAttribute("class")).toBe("vorn-shell");
    expect(await callCount(opened, "begin_quorvane_login")).toBe(0);

    await loginCard(page).locator("button").click();
    await page.getByRole("button", { name: "Continuar e conectar" }).click();
    expect(await dialog.count()).toBe(0);
    await expect.poll(() => loginCardView(page)).toEqual({
      title: "Conectando sua conta",
      line: "Use o mesmo login da plataforma web para começar.",
      button: ["Entrar ", true],
    });
    expect(await callCount(opened, "begin_quorvane_login")).toBe(1);
    await expect.poll(() => callCount(opened, "complete_quorvane_browser_approval")).toBe(1);
    expect((await accountView(page)).notice).toEqual([BROWSER_OPENED]);
    await closePage(page);
  });

  it("shows the browser text whatever status the login answers, and the busy state meanwhile", async () => {
    const opened = await openMain(
      {
        secure_vault_status: VAULT_READY,
        quorvane_connection_status: FAILED,
        begin_quorvane_login: { ...FAILED, delayMs: 1000 },
      },
      { fakeClock: true },
    );
    const { page } = opened;
    await openSettings(page);
    await page.getByRole("button", { name: "Entrar novamente" }).click();
    await page.getByRole("button", { name: "Continuar e conectar" }).click();
    const login = accountSection(page).locator(".vorn-pairing__primary");
    expect([await login.textContent(), await login.isDisabled()]).toEqual([" Abrindo…", true]);
    await page.clock.runFor(1000);
    await expect.poll(() => login.textContent()).toBe(" Entrar novamente");
    expect(await accountSection(page).locator(".vorn-pairing__notice").textContent()).toBe(BROWSER_OPENED);
    expect(await login.isDisabled()).toBe(false);
    await closePage(page);
  });

  it("keeps the status when the login cannot start", async () => {
    const opened = await openMain({
      secure_vault_status: VAULT_READY,
      quorvane_connection_status: NOT_CONNECTED,
      begin_quorvane_login: { error: "não foi possível abrir a conexão segura com sua conta Tavra Bot" },
    });
    const { page } = opened;
    await openSettings(page);
    await page.getByRole("button", { name: "Entrar com Tavra Bot" }).click();
    await page.getByRole("button", { name: "Continuar e conectar" }).click();
    await expect
      .poll(() => accountSection(page).locator(".vorn-pairing__notice").textContent())
      .toBe("Não foi possível iniciar a conexão segura. Nenhuma credencial foi alterada. Tente novamente em alguns instantes.");
    expect(await accountSection(page).locator(".vorn-pairing__heading strong").textContent()).toBe("Ainda não conectado");
    await closePage(page);
  });

  it.each<{ name: string; vault: ScriptedAnswer }>([
    { name: "an unavailable vault", vault: { ok: { status: "unavailable", pairing: "notConnected" } } },
    { name: "a failed vault read", vault: { error: "janela não autorizada a consultar o cofre" } },
  ])("with $name, offers no login", async ({ vault }) => {
    const opened = await openMain({ secure_vault_status: vault, quorvane_connection_status: NOT_CONNECTED });
    const { page } = opened;
    await expect.poll(() => callCount(opened, "pairing_transport_status")).toBe(1);
    await opened.settle();
    const cardButton = loginCard(page).locator("button");
    expect(await cardButton.isDisabled()).toBe(false);
    await cardButton.click();
    expect(await page.getByRole("dialog").count()).toBe(0);
    expect((await accountView(page)).buttons).toEqual([[" Entrar com Tavra Bot", true]]);
    expect(await callCount(opened, "begin_quorvane_login")).toBe(0);
    await closePage(page);
  });
});

describe("approval polling", () => {
  it("asks at once and every 8,000 ms while authorizing, through failures, and stops once connected", async () => {
    const opened = await openMain(
      {
        quorvane_connection_status: AUTHORIZING,
        complete_quorvane_browser_approval: [
          AUTHORIZING,
          { error: "não foi possível confirmar a conexão segura agora" },
          AUTHORIZING,
          FULL_AGENT,
        ],
      },
      { fakeClock: true },
    );
    const { page } = opened;
    const polls = () => callCount(opened, "complete_quorvane_browser_approval");
    await expect.poll(polls).toBe(1);
    await page.clock.runFor(7999);
    expect(await polls()).toBe(1);
    await page.clock.runFor(1);
    await expect.poll(polls).toBe(2);
    await page.clock.runFor(8000);
    await expect.poll(polls).toBe(3);
    expect(await pill(page)).toBe("Entrar");
    await page.clock.runFor(8000);
    await expect.poll(() => pill(page)).toBe("Conectado");
    expect(await polls()).toBe(4);
    await page.clock.runFor(40_000);
    expect(await polls()).toBe(4);
    expect(await loginCard(page).count()).toBe(0);
    await closePage(page);
  });

  it("skips a tick while its call is still in flight", async () => {
    const opened = await openMain(
      {
        quorvane_connection_status: AUTHORIZING,
        complete_quorvane_browser_approval: { ...AUTHORIZING, delayMs: 10_000 },
      },
      { fakeClock: true },
    );
    const { page } = opened;
    const polls = () => callCount(opened, "complete_quorvane_browser_approval");
    await expect.poll(polls).toBe(1);
    await page.clock.runFor(8000);
    expect(await polls()).toBe(1);
    await page.clock.runFor(7999);
    expect(await polls()).toBe(1);
    await page.clock.runFor(1);
    await expect.poll(polls).toBe(2);
    await closePage(page);
  });
});

describe("the finalizing refresh", () => {
  it.each<{ name: string; answer: ScriptedAnswer; pill: string; word: string | null; notice: string[]; chat: boolean }>([
    { name: "grants the full agent", answer: FULL_AGENT, pill: "Conectado", word: "Conectado", notice: [], chat: true },
    {
      name: "grants nothing more",
      answer: BOOTSTRAP,
      pill: "Conectado",
      word: "Finalizando conexão",
      notice: ["Finalizando a conexão…"],
      chat: false,
    },
    {
      name: "fails",
      answer: { error: "não foi possível atualizar sua conexão agora" },
      pill: "Entrar",
      word: "Conexão não concluída",
      notice: [
        "A conexão deste Mac precisa ser refeita. Clique em Entrar novamente; sua conversa e seu rascunho foram preservados.",
      ],
      chat: false,
    },
  ])("runs once for a restored connection and $name", async ({ answer, pill: pillWord, word, notice, chat }) => {
    const opened = await openMain(
      { quorvane_connection_status: BOOTSTRAP, refresh_quorvane_connection: { ...answer, delayMs: 1000 } },
      { fakeClock: true },
    );
    const { page } = opened;
    await expect.poll(() => callCount(opened, "refresh_quorvane_connection")).toBe(1);
    expect((await accountView(page)).word).toBe("Finalizando conexão");
    await page.clock.runFor(1000);
    await expect.poll(() => pill(page)).toBe(pillWord);
    await opened.settle();
    const shown = await accountView(page);
    expect([shown.word, shown.notice]).toEqual([word, notice]);
    expect(await page.locator(".vorn-chat-scope").count()).toBe(chat ? 1 : 0);
    await page.clock.runFor(30_000);
    expect(await callCount(opened, "refresh_quorvane_connection")).toBe(1);
    await closePage(page);
  });
});

describe("answers that come after the status changed", () => {
  // Two sends that name an expired connection each make the page read the status again: the first
  // read brings the status that starts the slow call, the second leaves it before that call answers.
  it.each<{ name: string; between: ScriptedAnswer; slow: string }>([
    { name: "an approval poll", between: AUTHORIZING, slow: "complete_quorvane_browser_approval" },
    { name: "the finalizing refresh", between: BOOTSTRAP, slow: "refresh_quorvane_connection" },
  ])("$name is dropped", async ({ between, slow }) => {
    const opened = await openMain(
      {
        quorvane_connection_status: [FULL_AGENT, { ...between, delayMs: 1000 }, NOT_CONNECTED],
        send_quorvane_message: [{ error: EXPIRED }, { error: EXPIRED, delayMs: 4000 }],
        [slow]: { ...FULL_AGENT, delayMs: 10_000 },
      },
      { fakeClock: true },
    );
    const { page } = opened;
    await page.waitForSelector(".vorn-format-bar");
    await page.fill("#vorn-message", "um");
    await page.locator("#vorn-message").press("Enter");
    await expect.poll(() => page.inputValue("#vorn-message")).toBe("um");
    await page.clock.runFor(10);
    await page.locator("#vorn-message").press("Enter");
    await expect.poll(() => callCount(opened, "send_quorvane_message")).toBe(2);

    await page.clock.runFor(1000);
    await expect.poll(() => callCount(opened, slow)).toBe(1);
    await page.clock.runFor(3000);
    await expect.poll(() => loginCardView(page)).toEqual({
      title: "Conecte sua conta Tavra Bot",
      line: "Use o mesmo login da plataforma web para começar.",
      button: ["Entrar ", false],
    });
    await page.clock.runFor(30_000);
    await opened.settle();
    expect(await pill(page)).toBe("Entrar");
    expect(await loginCard(page).count()).toBe(1);
    expect(await callCount(opened, slow)).toBe(1);
    await closePage(page);
  });
});

describe("disconnecting", () => {
  it.each<{ name: string; answer: ScriptedAnswer; pill: string; word: string; notice: string }>([
    {
      name: "removes the connection",
      answer: NOT_CONNECTED,
      pill: "Entrar",
      word: "Ainda não conectado",
      notice: "A conexão deste Mac foi removida. Você também pode revogar o dispositivo no painel Web.",
    },
    {
      name: "keeps the connection when it fails",
      answer: { error: "não foi possível limpar a credencial local desta conexão" },
      pill: "Conectado",
      word: "Conectado",
      notice: "Não foi possível remover a conexão deste Mac agora. Nenhuma alteração foi feita no servidor.",
    },
  ])("$name", async ({ answer, pill: pillWord, word, notice }) => {
    const opened = await openMain(
      {
        secure_vault_status: VAULT_READY,
        quorvane_connection_status: FULL_AGENT,
        forget_quorvane_connection: { ...answer, delayMs: 500 },
      },
      { fakeClock: true },
    );
    const { page } = opened;
    await page.waitForSelector(".vorn-format-bar");
    await openSettings(page);
    const disconnect = page.getByRole("button", { name: "Desconectar" });
    await disconnect.click();
    expect(await disconnect.isDisabled()).toBe(true);
    await page.clock.runFor(500);
    await expect.poll(() => accountSection(page).locator(".vorn-pairing__notice").textContent()).toBe(notice);
    expect(await accountSection(page).locator(".vorn-pairing__heading strong").textContent()).toBe(word);
    expect(await pill(page)).toBe(pillWord);
    expect(await callCount(opened, "forget_quorvane_connection")).toBe(1);
    await closePage(page);
  });
});

describe("settings panel", () => {
  const STATEMENTS = [
    "Ao entrar, este Mac recebe uma conexão exclusiva. Sua senha e os dados do navegador não são copiados para o aplicativo.",
    "O Tavra Bot respeita as permissões da sua conta e de cada serviço que você decidir conectar.",
    "Uma ação externa relevante, irreversível ou ambígua exige confirmação contextual antes de ser executada. Consultas e leituras não recebem confirmação redundante.",
    "Arquivos e áudios só são enviados quando você confirma. O aplicativo não lê seu disco nem grava em segundo plano.",
    "O microfone só é usado quando você clica em Gravar áudio; parar, descartar ou fechar encerra imediatamente o acesso.",
    "Rascunhos e prévias desta conversa ficam disponíveis somente enquanto a janela estiver aberta.",
  ];
  const SEVENTH =
    "A conexão do Tavra Bot usa uma credencial própria deste Mac; sua senha e a sessão do navegador não são copiadas para o aplicativo.";
  const pairing = (transport: string): ScriptedAnswer => ({
    ok: { transport, pairing: "notConnected", confirmationCode: null, expiresAt: null, browser: "notOpened", scopes: [] },
  });

  it.each<{ name: string; answer: ScriptedAnswer; statements: string[] }>([
    { name: "a ready device transport", answer: pairing("persistentReady"), statements: [...STATEMENTS, SEVENTH] },
    { name: "another transport", answer: pairing("starting"), statements: STATEMENTS },
    { name: "a failed pairing read", answer: { error: "janela não autorizada a consultar o vínculo" }, statements: STATEMENTS },
  ])("states the privacy rules with $name", async ({ answer, statements }) => {
    const opened = await openMain({ quorvane_connection_status: NOT_CONNECTED, pairing_transport_status: answer });
    const { page } = opened;
    await expect.poll(() => callCount(opened, "pairing_transport_status")).toBe(1);
    await opened.settle();
    await openSettings(page);
    const privacy = page.locator("details.vorn-settings-section.vorn-settings-section--privacy");
    expect(await privacy.locator("summary").innerText()).toBe("Privacidade\nVeja como este aplicativo protege sua conta");
    expect(await privacy.locator(".vorn-safety li").allTextContents()).toEqual(statements);
    await closePage(page);
  });

  it("lays out its frame, hides the login card while open, and opens with its sections closed", async () => {
    const opened = await openMain({ quorvane_connection_status: NOT_CONNECTED });
    const { page } = opened;
    await loginCard(page).waitFor();
    await openSettings(page);
    const header = page.locator("header.vorn-connection-settings__header");
    expect(await header.locator("p").textContent()).toBe("Conta e aplicativo");
    expect(await header.locator("span").textContent()).toBe("Conecte ou desconecte este Mac sem sair da conversa.");
    expect(await loginCard(page).count()).toBe(0);
    expect(
      await page.locator(".vorn-connection-settings > *").evaluateAll((all) => all.map((element) => element.className)),
    ).toEqual([
      "vorn-connection-settings__header",
      "vorn-settings-section",
      "vorn-settings-section vorn-settings-section--privacy",
      "vorn-pairing vorn-pairing--notConnected",
    ]);

    const privacy = page.locator("details.vorn-settings-section--privacy");
    await privacy.locator("summary").click();
    expect(await privacy.getAttribute("open")).toBe("");
    await page.getByRole("button", { name: "Fechar ajustes de conexão" }).click();
    expect(await page.locator(".vorn-connection-settings").count()).toBe(0);
    expect(await loginCard(page).count()).toBe(1);
    await openSettings(page);
    expect(await privacy.getAttribute("open")).toBeNull();
    await closePage(page);
  });

  it("does not open outside the shell", async () => {
    const { page } = await session.open({ windowLabel: null });
    await page.waitForSelector("main.vorn-shell");
    await openSettings(page);
    expect(await page.locator(".vorn-connection-settings").count()).toBe(0);
    expect(await loginCard(page).count()).toBe(0);
    await closePage(page);
  });
});
