import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { closePage, pageSession, type OpenedPage, type PageOptions, type ScriptedAnswer } from "./harness";

const session = pageSession();

const SHELL = "main.vorn-shell";
const COLLAPSED = "main.vorn-shell--collapsed";

const connected = (...scopes: string[]): ScriptedAnswer => ({ ok: { connection: "connected", browser: "opened", scopes } });
const FULL_AGENT = connected("desktop:agent:full", "desktop:chat:write");
const FULL_AGENT_WITH_MEDIA = connected("desktop:agent:full", "desktop:chat:write", "desktop:media:write");

async function openMain(options: Partial<PageOptions> = {}): Promise<OpenedPage> {
  const opened = await session.open({ windowLabel: "main", ...options });
  await opened.page.waitForSelector(SHELL);
  return opened;
}

async function commands(opened: OpenedPage) {
  return (await opened.calls()).filter((call) => call.kind === "command").map(({ name, args }) => ({ name, args }));
}

// The start-up reads have all been sent, answered and shown.
async function settle(opened: OpenedPage) {
  await expect.poll(async () => (await commands(opened)).length).toBeGreaterThanOrEqual(4);
  await opened.settle();
}

const pillText = (page: Page) => page.locator(".vorn-local-pill").textContent().then((text) => text?.trim());

describe("main view start-up", () => {
  it("reports ready, reads the three statuses, each exactly once and without arguments, then refreshes a restored connection", async () => {
    const opened = await openMain({
      answers: {
        secure_vault_status: { ok: { status: "ready", pairing: "notConnected" } },
        quorvane_connection_status: connected("desktop:bootstrap"),
      },
    });
    await settle(opened);
    // Typing and the answers re-render the view; none of that is a change of the visual state.
    await opened.page.fill("#vorn-message", "olá");
    await opened.settle();
    expect(await commands(opened)).toEqual([
      { name: "set_avatar_visual_state", args: { state: "ready" } },
      { name: "secure_vault_status", args: {} },
      { name: "quorvane_connection_status", args: {} },
      { name: "pairing_transport_status", args: {} },
      { name: "refresh_quorvane_connection", args: {} },
    ]);
    expect(opened.errors).toEqual([]);
    await closePage(opened.page);
  });

  it("applies each answer when it arrives, in whatever order", async () => {
    const opened = await openMain({
      fakeClock: true,
      answers: {
        quorvane_connection_status: { ...FULL_AGENT, delayMs: 2000 },
        secure_vault_status: { ok: { status: "ready", pairing: "notConnected" }, delayMs: 500 },
      },
    });
    const { page } = opened;
    await page.clock.runFor(1999);
    expect(await pillText(page)).toBe("Entrar");
    expect(await page.locator(".vorn-local-pill").textContent()).toBe(" Entrar"); // a space after the icon
    await page.clock.runFor(1);
    await expect.poll(() => pillText(page)).toBe("Conectado");
    await page.waitForSelector(".vorn-format-bar");
    await closePage(page);
  });

  it("ignores a refused visual-state report and sends it only once", async () => {
    const opened = await openMain({ answers: { set_avatar_visual_state: { error: "avatar indisponível" } } });
    await settle(opened);
    const reports = (await commands(opened)).filter((call) => call.name === "set_avatar_visual_state");
    expect(reports).toEqual([{ name: "set_avatar_visual_state", args: { state: "ready" } }]);
    expect(opened.errors).toEqual([]);
    await closePage(opened.page);
  });
});

describe("capability flags in the layout", () => {
  it.each<{ name: string; answer: ScriptedAnswer; pill: string; attachBar: boolean; section: string; textArea: string; send: string }>([
    {
      name: "not connected",
      answer: { ok: { connection: "notConnected", browser: "notOpened", scopes: [] } },
      pill: "Entrar",
      attachBar: false,
      section: "Escrever uma mensagem para o Tavra Bot",
      textArea: "Mensagem para o Tavra Bot",
      send: "Enviar mensagem",
    },
    {
      name: "a failed status read",
      answer: { error: "janela não autorizada a consultar a conexão" },
      pill: "Entrar",
      attachBar: false,
      section: "Escrever uma mensagem para o Tavra Bot",
      textArea: "Mensagem para o Tavra Bot",
      send: "Enviar mensagem",
    },
    {
      name: "an answer of the wrong shape",
      answer: { ok: { connection: "connected", browser: "opened", scopes: "desktop:agent:full" } },
      pill: "Entrar",
      attachBar: false,
      section: "Escrever uma mensagem para o Tavra Bot",
      textArea: "Mensagem para o Tavra Bot",
      send: "Enviar mensagem",
    },
    {
      name: "connected with the start-up scope only",
      answer: connected("desktop:bootstrap"),
      pill: "Conectado",
      attachBar: false,
      section: "Escrever uma mensagem para o Tavra Bot",
      textArea: "Mensagem para o Tavra Bot",
      send: "Enviar mensagem",
    },
    {
      name: "the full agent",
      answer: FULL_AGENT,
      pill: "Conectado",
      attachBar: true,
      section: "Enviar mensagem ao Tavra Bot",
      textArea: "Mensagem para o Tavra Bot",
      send: "Enviar mensagem",
    },
    {
      name: "the full agent with media",
      answer: FULL_AGENT_WITH_MEDIA,
      pill: "Conectado",
      attachBar: true,
      section: "Enviar mensagem ao Tavra Bot",
      textArea: "Mensagem ou arquivo para o Tavra Bot",
      send: "Enviar mensagem ou arquivo",
    },
  ])("$name", async ({ answer, pill, attachBar, section, textArea, send }) => {
    // A restored connection stays finalizing when its refresh grants nothing more.
    const opened = await openMain({ answers: { quorvane_connection_status: answer, refresh_quorvane_connection: answer } });
    await settle(opened);
    const { page } = opened;
    expect(await pillText(page)).toBe(pill);
    expect(await page.locator(".vorn-local-pill").getAttribute("title")).toBe(
      pill === "Conectado" ? "Conta Tavra Bot conectada neste Mac" : "Conecte sua conta Tavra Bot para começar",
    );
    expect(await page.locator(".vorn-format-bar").count()).toBe(attachBar ? 1 : 0);
    expect(await page.locator(".vorn-chat-scope").allTextContents()).toEqual(attachBar ? [" Conectado ao Tavra Bot"] : []);
    expect(await page.locator(".vorn-composer-section").getAttribute("aria-label")).toBe(section);
    expect(await page.locator("#vorn-message").getAttribute("aria-label")).toBe(textArea);
    expect(await page.locator(".vorn-composer__submit").getAttribute("aria-label")).toBe(send);
    await closePage(page);
  });
});

describe("title bar, menu and views", () => {
  it("lays out the title bar with its drag regions, status and buttons", async () => {
    const opened = await openMain();
    const { page } = opened;
    const header = page.locator("header.vorn-titlebar");
    expect(await header.getAttribute("title")).toBe("Arraste a barra superior para reposicionar o Tavra Bot");
    expect(await header.getAttribute("data-vorn-drag-region")).toBe("");
    expect(await page.locator(".vorn-titlebar__identity").getAttribute("data-vorn-drag-region")).toBe("");
    expect(await page.locator(".vorn-titlebar__identity .vorn-avatar").getAttribute("style")).toContain("--vorn-size: 36px");
    expect(await page.locator(".vorn-titlebar__identity").innerText()).toBe("Tavra Bot Desktop\nPronto");
    expect(await page.locator(".vorn-status").getAttribute("class")).toBe("vorn-status vorn-status--ready");
    const buttons = page.locator(".vorn-titlebar__actions > button");
    expect(await buttons.evaluateAll((all) => all.map((b) => [b.getAttribute("aria-label"), b.getAttribute("title")]))).toEqual([
      ["Recolher Tavra Bot", "Recolher"],
      ["Fechar Tavra Bot", "Fechar"],
    ]);
    expect(await page.locator(".vorn-intro__title").textContent()).toBe("Como posso ajudar?");
    expect(await page.locator(".vorn-intro__subtitle").textContent()).toBe("Use uma sugestão ou escreva o que você precisa.");
    expect(await page.locator(".vorn-history-link").textContent()).toBe(" Ver histórico local 1");
    await closePage(page);
  });

  it("opens the menu with its items and closes it by Escape, by an outside press and by its toggle", async () => {
    const opened = await openMain();
    const { page } = opened;
    const toggle = page.getByRole("button", { name: "Abrir mais opções" });
    const panel = page.locator(".vorn-overflow-menu__panel");
    expect(await toggle.getAttribute("aria-expanded")).toBe("false");
    expect(await toggle.getAttribute("aria-haspopup")).toBe("menu");
    expect(await toggle.getAttribute("title")).toBe("Mais opções");

    await toggle.click();
    expect(await toggle.getAttribute("aria-expanded")).toBe("true");
    expect(await toggle.getAttribute("class")).toContain("is-active");
    expect(await panel.getAttribute("role")).toBe("menu");
    expect(await panel.getAttribute("aria-label")).toBe("Mais opções do Tavra Bot");
    expect(
      await panel.locator(":scope > *").evaluateAll((items) => items.map((item) => [item.getAttribute("role"), item.textContent])),
    ).toEqual([
      ["menuitem", "✎ Novo assunto"],
      ["menuitem", " Histórico local 1"],
      ["menuitem", " Trabalhos recentes"],
      ["menuitemcheckbox", " Reação do avatar a avisos Ativada"],
      ["separator", ""],
      ["menuitem", " Conta e atualizações"],
    ]);
    expect(await panel.locator(".vorn-overflow-menu__glyph").getAttribute("aria-hidden")).toBe("true");

    await page.keyboard.press("Escape");
    expect(await panel.count()).toBe(0);

    await toggle.click();
    await page.locator(".vorn-overflow-menu__separator").click({ force: true });
    expect(await panel.count()).toBe(1);
    // A press in the empty workspace, below the panel.
    await page.mouse.click(200, 450);
    expect(await panel.count()).toBe(0);

    await toggle.click();
    await toggle.click();
    expect(await panel.count()).toBe(0);
    expect(await toggle.getAttribute("aria-expanded")).toBe("false");
    await closePage(page);
  });

  // The panel hangs from the toggle, which stands about 80 px from the window's right edge: in the
  // smallest window it would start left of the window.
  it("opens the menu wholly inside the window at every width, and keeps it there as the window narrows", async () => {
    const { page } = await openMain({ viewport: { width: 640, height: 520 } });
    const toggle = page.getByRole("button", { name: "Abrir mais opções" });
    const outside = () =>
      page.locator(".vorn-overflow-menu__panel").evaluate((panel) => {
        const box = panel.getBoundingClientRect();
        const inside = box.left >= 0 && box.right <= innerWidth && box.top >= 0 && box.bottom <= innerHeight;
        return inside ? null : `x ${box.left}-${box.right}, y ${box.top}-${box.bottom} in ${innerWidth}x${innerHeight}`;
      });
    for (const width of [360, 430, 640]) {
      await page.setViewportSize({ width, height: 520 });
      await toggle.click();
      expect(await outside(), `at ${width} px`).toBeNull();
      await page.keyboard.press("Escape");
    }
    await toggle.click();
    await page.setViewportSize({ width: 360, height: 520 });
    await expect.poll(outside).toBeNull();
    await closePage(page);
  });

  it("moves between the chat, the local history and the recent work", async () => {
    const opened = await openMain();
    const { page } = opened;
    const choose = async (item: string) => {
      await page.getByRole("button", { name: "Abrir mais opções" }).click();
      await page.getByRole("menuitem", { name: item }).click();
      expect(await page.locator(".vorn-overflow-menu__panel").count()).toBe(0);
    };
    const headerTexts = () => page.locator(".vorn-history__title, .vorn-history__line").allTextContents();
    const shownView = () =>
      page.locator(".vorn-workspace > *").evaluateAll((children) => children.map((child) => child.className).join(" "));
    // Not connected (the mock's status answer has no status shape): the login card stands in the chat.
    const chat = "vorn-intro vorn-connection-summary vorn-connection-summary--login vorn-conversation vorn-history-link";
    const chatWithSettings = "vorn-intro vorn-connection-settings vorn-conversation vorn-history-link";

    await choose("Histórico local 1");
    expect(await page.locator("section.vorn-history").getAttribute("aria-label")).toBe("Histórico local de mensagens");
    expect(await headerTexts()).toEqual(["Histórico local", "1 mensagem nesta janela"]);
    // The composer stays in every view.
    expect(await page.locator(".vorn-composer-section").count()).toBe(1);
    await page.getByRole("button", { name: "Voltar à conversa" }).click();
    expect(await shownView()).toBe(chat);

    await choose("Trabalhos recentes");
    expect(await page.locator("section.vorn-unified-history").getAttribute("aria-label")).toBe("Trabalho recente");
    expect(await headerTexts()).toEqual(["Trabalho recente", "Opções avançadas para mudar ou encerrar o contexto"]);
    await choose("Conta e atualizações");
    expect(await shownView()).toBe(chatWithSettings);

    await page.locator(".vorn-history-link").click();
    expect(await shownView()).toBe("vorn-history");
    await choose("Novo assunto");
    expect(await shownView()).toBe(chatWithSettings);
    await closePage(page);
  });

  it("starts a new task from the menu by focusing the text area on the full agent", async () => {
    const opened = await openMain({ answers: { quorvane_connection_status: FULL_AGENT } });
    await settle(opened);
    const { page } = opened;
    await page.getByRole("button", { name: "Abrir mais opções" }).click();
    await page.getByRole("menuitem", { name: "Novo assunto" }).click();
    await expect.poll(() => page.evaluate(() => document.activeElement?.id)).toBe("vorn-message");
    await closePage(page);
  });

  it("flips the avatar's reaction to notices and keeps the choice across a reload", async () => {
    const opened = await openMain();
    const { page } = opened;
    const item = () => page.getByRole("menuitemcheckbox");
    await page.getByRole("button", { name: "Abrir mais opções" }).click();
    expect(await item().getAttribute("aria-checked")).toBe("true");
    await item().click();
    expect(await page.evaluate(() => localStorage.getItem("vorn.avatarNoticeReaction"))).toBe("off");

    await page.reload();
    await page.waitForSelector(SHELL);
    await page.getByRole("button", { name: "Abrir mais opções" }).click();
    expect(await item().getAttribute("aria-checked")).toBe("false");
    expect(await item().textContent()).toBe(" Reação do avatar a avisos Desativada");
    await item().click();
    expect(await page.evaluate(() => localStorage.getItem("vorn.avatarNoticeReaction"))).toBe("on");
    await closePage(page);
  });
});

describe("what the user's own action puts above the conversation", () => {
  it("comes into view although the workspace follows the conversation's end", async () => {
    const history = Array.from({ length: 24 }, (_, i) => ({
      id: i + 1,
      role: i % 2 === 0 ? "user" : "assistant",
      content: `Mensagem ${i + 1} de uma conversa longa o bastante para rolar a área de trabalho.`,
      createdAt: "2026-03-01T14:05:00Z",
    }));
    const task = { handoffId: 7, title: "Tarefa 7", originChannel: "web", approvalState: "none", updatedAt: "2026-03-01T14:05:00Z", expiresAt: "2026-03-09T00:00:00Z" };
    const opened = await openMain({
      answers: {
        quorvane_connection_status: connected(
          "desktop:agent:full",
          "desktop:history:read",
          "desktop:continuity:read",
        ),
        read_quorvane_history: { ok: history },
        read_quorvane_continuity: { ok: [task] },
      },
    });
    const { page } = opened;
    await page.emulateMedia({ reducedMotion: "reduce" });
    await page.waitForSelector(".vorn-message--user");
    const workspace = page.locator(".vorn-workspace");
    const atEnd = () => workspace.evaluate((w) => w.scrollHeight > w.clientHeight && w.scrollTop + w.clientHeight >= w.scrollHeight - 1);
    const toEnd = async () => {
      await workspace.evaluate((w) => w.scrollTo({ top: w.scrollHeight }));
      await expect.poll(atEnd).toBe(true);
    };
    const inView = (selector: string) =>
      page.evaluate((css) => {
        const box = document.querySelector(css)?.getBoundingClientRect();
        const view = document.querySelector(".vorn-workspace")!.getBoundingClientRect();
        // Whole pixels: the workspace's edge and what is aligned with it may differ by a fraction.
        return box !== undefined && box.top >= view.top - 1 && box.bottom <= view.bottom + 1;
      }, selector);
    const choose = async (item: string) => {
      await page.getByRole("button", { name: "Abrir mais opções" }).click();
      await page.getByRole("menuitem", { name: item }).click();
    };
    await expect.poll(atEnd).toBe(true);

    await choose("Conta e atualizações");
    await expect.poll(() => inView(".vorn-connection-settings__header")).toBe(true);
    await page.getByRole("button", { name: "Fechar ajustes de conexão" }).click();

    await choose("Trabalhos recentes");
    await page.getByRole("button", { name: "Atualizar trabalho recente" }).click();
    await page.getByRole("button", { name: "Usar este trabalho agora" }).click();
    await expect.poll(() => inView('[aria-label="Retomada selecionada"]')).toBe(true);

    await toEnd();
    await choose("Novo assunto");
    await expect.poll(() => inView('[aria-label="Novo trabalho selecionado"]')).toBe(true);
    await closePage(page);
  });
});

describe("collapse and close", () => {
  it.each(["Recolher Tavra Bot", "Fechar Tavra Bot"])("%s hides the window inside the shell and keeps the view", async (label) => {
    const opened = await openMain();
    await settle(opened);
    await opened.page.getByRole("button", { name: label }).click();
    await expect
      .poll(async () => (await opened.calls()).filter((call) => call.operation === "hide"))
      .toEqual([{ kind: "shell", module: "window", operation: "hide", args: { label: "main" } }]);
    expect(await opened.page.locator(COLLAPSED).count()).toBe(0);
    await closePage(opened.page);
  });

  it("leaves no hover look on the button that hid the window until the pointer has moved for itself", async () => {
    const opened = await openMain();
    const { page } = opened;
    await page.emulateMedia({ reducedMotion: "reduce" });
    const close = page.getByRole("button", { name: "Fechar Tavra Bot" });
    const hovered = () => close.evaluate((button) => getComputedStyle(button).backgroundColor !== "rgba(0, 0, 0, 0)");
    const setSeen = (seen: boolean) =>
      page.evaluate((visible) => {
        Object.defineProperty(document, "visibilityState", { configurable: true, get: () => (visible ? "visible" : "hidden") });
        document.dispatchEvent(new Event("visibilitychange"));
      }, seen);
    const box = (await close.boundingBox())!;
    const onButton = (dx: number) => page.mouse.move(box.x + 12 + dx, box.y + 15);
    await onButton(0);
    await expect.poll(hovered).toBe(true);

    // The engine still counts the pointer on the button; moves on it before the window went change nothing.
    await page.mouse.click(box.x + 12, box.y + 15);
    await expect.poll(hovered).toBe(false);
    await onButton(1);
    expect(await hovered()).toBe(false);
    // Hidden and shown again: the next move is the pointer's own.
    await setSeen(false);
    await setSeen(true);
    await onButton(2);
    await expect.poll(hovered).toBe(true);

    // A move off the button clears it too.
    await page.mouse.click(box.x + 12, box.y + 15);
    await expect.poll(hovered).toBe(false);
    await page.mouse.move(200, 400);
    await onButton(0);
    await expect.poll(hovered).toBe(true);
    await closePage(page);
  });

  it("collapses to the launcher when the window cannot be hidden", async () => {
    const opened = await openMain({ answers: { "window.hide": { error: "operação não permitida nesta janela" } } });
    await opened.page.getByRole("button", { name: "Fechar Tavra Bot" }).click();
    const launcher = opened.page.locator(`${COLLAPSED} button.vorn-launcher`);
    await launcher.waitFor();
    expect(await opened.page.locator(COLLAPSED).getAttribute("aria-label")).toBe("Tavra Bot Desktop");
    expect(await launcher.getAttribute("title")).toBe("Abrir Tavra Bot Desktop");
    expect(await launcher.textContent()).toBe("Tavra Bot");
    expect(await launcher.locator(".vorn-launcher__indicator").getAttribute("class")).toBe(
      "vorn-launcher__indicator vorn-launcher__indicator--ready",
    );
    expect(await launcher.locator(".vorn-avatar").getAttribute("style")).toContain("--vorn-size: 52px");
    expect(opened.errors).toEqual([]);
    await closePage(opened.page);
  });
});

describe("outside the shell", () => {
  it("shows the main view with every capability off and collapses and restores it directly", async () => {
    const opened = await session.open({ windowLabel: null });
    const { page } = opened;
    await page.waitForSelector(SHELL);
    expect(await pillText(page)).toBe("Entrar");
    expect(await page.locator(".vorn-format-bar").count()).toBe(0);
    expect(await page.locator(".vorn-composer-section").getAttribute("aria-label")).toBe(
      "Escrever uma mensagem para o Tavra Bot",
    );
    await page.fill("#vorn-message", "rascunho guardado");
    for (const label of ["Recolher Tavra Bot", "Fechar Tavra Bot"]) {
      await page.getByRole("button", { name: label }).click();
      await page.locator(`${COLLAPSED} .vorn-launcher`).click();
      await page.waitForSelector(`${SHELL}:not(.vorn-shell--collapsed)`);
      expect(await page.inputValue("#vorn-message")).toBe("rascunho guardado");
    }
    expect(await page.evaluate(() => "__tavraShell" in globalThis)).toBe(false);
    expect(opened.errors).toEqual([]);
    await closePage(page);
  });
});

describe("page style rules", () => {
  it("names every class and id of both views with the page's prefixes", async () => {
    const main = await openMain({ answers: { quorvane_connection_status: FULL_AGENT } });
    await settle(main);
    await main.page.getByRole("button", { name: "Abrir mais opções" }).click();
    const avatar = await session.open({ windowLabel: "avatar", viewport: { width: 96, height: 108 } });
    await avatar.page.waitForSelector(".vorn-avatar-float__button");
    for (const { page } of [main, avatar]) {
      const names = await page.evaluate(() => {
        const all = [...document.querySelectorAll("*")];
        return {
          classes: [...new Set(all.flatMap((element) => [...element.classList]))],
          ids: all.map((element) => element.id).filter((id) => id !== ""),
        };
      });
      expect(names.classes.filter((name) => !/^(vorn-|is-)/.test(name))).toEqual([]);
      expect(names.ids.filter((id) => id !== "root" && !id.startsWith("vorn-"))).toEqual([]);
      await closePage(page);
    }
  });

  it("hides the introduction's subtitle only in a window at most 590 px high", async () => {
    for (const [height, shown] of [
      [680, true],
      [590, false],
    ] as const) {
      const opened = await openMain({ viewport: { width: 430, height } });
      expect(await opened.page.locator(".vorn-intro__subtitle").isVisible()).toBe(shown);
      await closePage(opened.page);
    }
  });

  it("lets the status dot glow in a translucent shade of its colour", async () => {
    const opened = await openMain({});
    const glow = await opened.page
      .locator(".vorn-status__dot")
      .evaluate((element) => getComputedStyle(element).boxShadow);
    expect(glow).toMatch(/^rgba\(103, 232, 174, 0\.72\d*\) 0px 0px 10px/);
    await closePage(opened.page);
  });

  it("moves the resting character through the poses of its breathing and pulse in small steps at least 50 ms apart", async () => {
    const main = await openMain({});
    await settle(main);
    const avatar = await session.open({ windowLabel: "avatar", viewport: { width: 96, height: 108 } });
    await avatar.page.waitForSelector(".vorn-avatar-float__button");
    for (const { page } of [main, avatar]) {
      // Every endless motion at rest holds still between keyframes: a smooth one would have the page
      // drawn at every display refresh. Its changes fall on whole 50 ms from its start, so that the
      // breath's and the pulse's share frames.
      const pacing = await page.evaluate(() =>
        document
          .getAnimations()
          .filter((animation) => animation.effect?.getComputedTiming().iterations === Infinity)
          .map((animation) => {
            const duration = Number(animation.effect!.getComputedTiming().duration);
            const moments = (animation.effect as KeyframeEffect).getKeyframes().map((frame) => frame.computedOffset * duration);
            const easings = (animation.effect as KeyframeEffect).getKeyframes().slice(0, -1).map((frame) => frame.easing);
            return {
              easings: [...new Set(easings)],
              shortestMs: Math.min(...moments.slice(1).map((moment, i) => moment - moments[i]!)),
              offGridMs: Math.max(...moments.map((moment) => Math.abs(moment - 50 * Math.round(moment / 50)))),
            };
          }),
      );
      expect(pacing.length).toBeGreaterThan(0);
      for (const { easings, shortestMs, offGridMs } of pacing) {
        expect(easings).toEqual(["steps(1)"]);
        expect(shortestMs).toBeGreaterThanOrEqual(50 - 0.01);
        expect(offGridMs).toBeLessThan(0.01);
      }

      // The poses through one whole turn of each motion, finely sampled: the turn starts and ends
      // at rest, reaches the full swing in the middle, and no step moves by more than its share.
      const poses = await page.evaluate(() => {
        const scale = (transform: string) => new DOMMatrixReadOnly(transform).a;
        const character = document.querySelector(".vorn-avatar__character")!;
        const halo = document.querySelector(".vorn-avatar__halo")!;
        const at = (fraction: number) => {
          for (const animation of document.getAnimations()) {
            animation.pause();
            animation.currentTime = Number(animation.effect!.getComputedTiming().duration) * fraction;
          }
          const figure = getComputedStyle(character);
          const glow = getComputedStyle(halo);
          return {
            figureScale: scale(figure.transform),
            saturation: Number(/^saturate\(([\d.]+)\)$/.exec(figure.filter)?.[1]),
            haloScale: scale(glow.transform),
            haloOpacity: Number(glow.opacity),
          };
        };
        return Array.from({ length: 801 }, (_, i) => at(i / 800));
      });
      const start = poses[0]!;
      const middle = poses[400]!;
      expect(start.figureScale).toBeCloseTo(1, 5);
      expect(start.saturation).toBeCloseTo(0.92, 5);
      expect(start.haloScale).toBeCloseTo(0.86, 5);
      expect(start.haloOpacity).toBeCloseTo(0.42, 5);
      expect(middle.figureScale).toBeCloseTo(1.035, 5);
      expect(middle.saturation).toBeCloseTo(1.14, 5);
      expect(middle.haloScale).toBeCloseTo(1.13, 5);
      expect(middle.haloOpacity).toBeCloseTo(1, 5);
      expect(poses[800]).toEqual(start);
      const largest = { figureScale: 0, saturation: 0, haloScale: 0, haloOpacity: 0 };
      for (let i = 1; i < poses.length; ++i) {
        for (const key of Object.keys(largest) as (keyof typeof largest)[]) {
          largest[key] = Math.max(largest[key], Math.abs(poses[i]![key] - poses[i - 1]![key]));
        }
      }
      // Six shares of the breath's swing, fourteen of the pulse's.
      expect(largest.figureScale).toBeLessThanOrEqual(0.035 / 6 + 1e-4);
      expect(largest.saturation).toBeLessThanOrEqual(0.22 / 6 + 1e-4);
      expect(largest.haloScale).toBeLessThanOrEqual(0.27 / 14 + 1e-4);
      expect(largest.haloOpacity).toBeLessThanOrEqual(0.58 / 14 + 1e-4);
      await closePage(page);
    }
  });

  it("keeps every character on one clock, however late it appears, and keeps still while the page is not seen", async () => {
    const opened = await openMain({ answers: { quorvane_connection_status: FULL_AGENT } });
    await settle(opened);
    const { page } = opened;
    const motions = () =>
      page.evaluate(() =>
        document
          .getAnimations()
          .filter((animation) => ["vorn-breathe", "vorn-glow"].includes((animation as CSSAnimation).animationName))
          .map((animation) => ({ startTime: animation.startTime, playState: animation.playState })),
      );
    const setSeen = (seen: boolean) =>
      page.evaluate((visible) => {
        Object.defineProperty(document, "visibilityState", { configurable: true, get: () => (visible ? "visible" : "hidden") });
        document.dispatchEvent(new Event("visibilitychange"));
      }, seen);
    // Lets the document's clock run on by more than a few frames while the motions are held.
    const letClockRun = async () => {
      const t0 = await page.evaluate(() => document.timeline.currentTime);
      await page.waitForFunction((t) => (document.timeline.currentTime as number) > (t as number) + 100, t0);
    };

    // The history view and back: the conversation's characters start over, well after the title bar's.
    await page.getByRole("button", { name: "Abrir mais opções" }).click();
    await page.getByRole("menuitem", { name: "Histórico local 1" }).click();
    await page.getByRole("button", { name: "Voltar à conversa" }).click();
    await expect.poll(async () => (await motions()).length).toBeGreaterThanOrEqual(4);
    // Each is set on the clock as it starts, once the engine reports it started.
    await expect
      .poll(async () => (await motions()).every(({ startTime, playState }) => startTime === 0 && playState === "running"))
      .toBe(true);

    // One added now is on the clock before it is first drawn, with no frame at its first pose.
    const copyStarts = await page.evaluate(async () => {
      const character = document.querySelector(".vorn-avatar--ready")!;
      const copy = character.cloneNode(true) as Element;
      character.parentElement!.append(copy);
      await Promise.resolve();
      const starts = copy.getAnimations({ subtree: true }).map((animation) => animation.startTime);
      copy.remove();
      return starts;
    });
    expect(copyStarts).toEqual([0, 0]);

    await setSeen(false);
    for (const motion of await motions()) expect(motion.playState).toBe("paused");
    await letClockRun();
    await setSeen(true);
    for (const motion of await motions()) expect(motion).toEqual({ startTime: 0, playState: "running" });

    // Covered by other windows, as the shell tells it: the page is not seen either.
    await opened.emit("vorn-window-covered", true);
    await expect.poll(async () => (await motions()).every(({ playState }) => playState === "paused")).toBe(true);
    await setSeen(false);
    await setSeen(true);
    for (const motion of await motions()) expect(motion.playState).toBe("paused");
    await letClockRun();
    await opened.emit("vorn-window-covered", false);
    await expect
      .poll(async () => (await motions()).every(({ startTime, playState }) => startTime === 0 && playState === "running"))
      .toBe(true);
    await closePage(page);
  });

  it("stops the character's motion and holds a steady notice glow when reduced motion is asked", async () => {
    const opened = await session.open({ windowLabel: "avatar", viewport: { width: 96, height: 108 } });
    const { page } = opened;
    await page.emulateMedia({ reducedMotion: "reduce" });
    await page.waitForSelector(".vorn-avatar-float__button");
    await opened.emit("vorn-avatar-visual-state", "thinking");
    const orbit = await page.locator(".vorn-avatar__orbit--one").evaluate((element) => {
      const style = getComputedStyle(element);
      return [style.animationName, style.animationDuration, style.animationIterationCount];
    });
    expect(orbit).toEqual(["vorn-spin", "1e-05s", "1"]);
    await opened.emit("vorn-avatar-notice", null);
    await page.waitForSelector(".vorn-avatar-float.is-noticing");
    await expect
      .poll(() => page.locator(".vorn-avatar-float__button").evaluate((element) => getComputedStyle(element).filter))
      .toBe("brightness(1.12) drop-shadow(rgba(255, 214, 140, 0.75) 0px 0px 12px)");
    await closePage(page);
  });
});
