import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { closePage, pageSession, type OpenedPage, type ScriptedAnswer } from "./harness";

const session = pageSession();

const MiB = 1024 * 1024;
const TEXT_AREA = "#vorn-message";
const PICKER = 'input[type="file"]';
const connected = (...scopes: string[]): ScriptedAnswer => ({ ok: { connection: "connected", browser: "opened", scopes } });
const WITH_MEDIA = connected("desktop:agent:full", "desktop:media:write");
const WITHOUT_MEDIA = connected("desktop:agent:full");

// A one-pixel PNG, so that a preview really draws.
const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==",
  "base64",
);

interface Pick {
  name: string;
  mimeType: string;
  size?: number;
}

const picked = ({ name, mimeType, size }: Pick) => ({
  name,
  mimeType,
  buffer: size === undefined ? PNG : Buffer.alloc(size),
});

async function openComposer(connection: ScriptedAnswer | null): Promise<OpenedPage> {
  const opened = await session.open(
    connection === null ? { windowLabel: null } : { windowLabel: "main", answers: { quorvane_connection_status: connection } },
  );
  await opened.page.waitForSelector(connection === null ? TEXT_AREA : ".vorn-format-bar");
  return opened;
}

const textAreaBox = (page: Page) =>
  page.locator(TEXT_AREA).evaluate((area: HTMLTextAreaElement) => ({
    height: area.offsetHeight,
    overflowY: getComputedStyle(area).overflowY,
  }));

const feedback = (page: Page) => page.locator(".vorn-attachment-feedback").textContent();
const chipNames = (page: Page) => page.locator(".vorn-composer__attachments .vorn-attachment-chip__name").allTextContents();

describe("text area", () => {
  it("grows with its lines up to 180 px, then scrolls, and shrinks back", async () => {
    const { page } = await openComposer(null);
    const oneLine = await textAreaBox(page);
    expect(oneLine.height).toBeGreaterThanOrEqual(38);
    expect(oneLine.height).toBeLessThan(45);
    expect(oneLine.overflowY).toBe("hidden");

    await page.fill(TEXT_AREA, "um\ndois\ntrês\nquatro");
    const fourLines = await textAreaBox(page);
    expect(fourLines.height).toBeGreaterThan(oneLine.height + 40);
    expect(fourLines.overflowY).toBe("hidden");

    await page.fill(TEXT_AREA, Array.from({ length: 14 }, (_, line) => `linha ${line}`).join("\n"));
    expect(await textAreaBox(page)).toEqual({ height: 180, overflowY: "auto" });

    await page.fill(TEXT_AREA, "");
    expect(await textAreaBox(page)).toEqual(oneLine);
    await closePage(page);
  });

  it("takes a line break only with Shift and stops at 1,000 characters", async () => {
    const { page } = await openComposer(null);
    const area = page.locator(TEXT_AREA);
    expect(await area.getAttribute("placeholder")).toBe("Escreva sua mensagem");
    expect(await area.getAttribute("rows")).toBe("1");
    await area.focus();
    // On an empty text area Enter sends nothing and inserts nothing.
    await page.keyboard.press("Enter");
    await page.keyboard.type("primeira");
    await page.keyboard.press("Shift+Enter");
    await page.keyboard.type("segunda");
    expect(await area.inputValue()).toBe("primeira\nsegunda");

    await page.fill(TEXT_AREA, "");
    await area.focus();
    await page.keyboard.insertText("x".repeat(1200));
    expect((await area.inputValue()).length).toBe(1000);
    expect(await page.locator(".vorn-composer__hint").textContent()).toBe("Enter para enviar · Shift + Enter para nova linha");
    await closePage(page);
  });

  it("allows sending only with text that is not blank or with a waiting file", async () => {
    const { page } = await openComposer(WITH_MEDIA);
    const send = page.locator(".vorn-composer__submit");
    expect(await send.getAttribute("title")).toBe("Enviar mensagem");
    expect(await send.isDisabled()).toBe(true);
    await page.fill(TEXT_AREA, " \n\t ");
    expect(await send.isDisabled()).toBe(true);
    await page.fill(TEXT_AREA, " oi ");
    expect(await send.isDisabled()).toBe(false);
    await page.fill(TEXT_AREA, "");
    await page.setInputFiles(PICKER, [picked({ name: "foto.png", mimeType: "image/png" })]);
    await page.waitForSelector(".vorn-attachment-chip");
    expect(await send.isDisabled()).toBe(false);
    await closePage(page);
  });
});

describe("attachments", () => {
  it("offers the picker for the allowed files only on the full agent", async () => {
    const { page } = await openComposer(WITHOUT_MEDIA);
    const bar = page.locator(".vorn-format-bar");
    expect(await bar.getAttribute("aria-label")).toBe("Anexos");
    expect(await bar.getAttribute("aria-disabled")).toBe("false");
    const attach = bar.locator(".vorn-format-bar__attach");
    expect([await attach.getAttribute("aria-label"), await attach.getAttribute("title"), await attach.textContent()]).toEqual([
      "Anexar arquivo local",
      "Anexar arquivo local",
      "Anexar",
    ]);
    const picker = page.locator(PICKER);
    expect(await picker.getAttribute("accept")).toBe(".jpg,.jpeg,.png,.webp,.gif,.pdf,.docx,.xlsx,.xls,.txt,.csv");
    expect(await picker.getAttribute("multiple")).toBe("");
    expect(await picker.getAttribute("aria-label")).toBe("Selecionar anexos locais");
    const chooser = page.waitForEvent("filechooser");
    await attach.click();
    expect((await chooser).isMultiple()).toBe(true);
    await closePage(page);
  });

  it("takes three of four images, shows them as chips and releases a removed one's preview", async () => {
    const { page } = await openComposer(WITH_MEDIA);
    await page.evaluate(() => {
      const g = globalThis as { __revoked?: string[] };
      g.__revoked = [];
      const revoke = URL.revokeObjectURL.bind(URL);
      URL.revokeObjectURL = (url: string) => {
        g.__revoked!.push(url);
        revoke(url);
      };
    });
    const four = ["1.png", "2.png", "3.png", "4.png"].map((name) => picked({ name, mimeType: "image/png" }));
    await page.setInputFiles(PICKER, four);
    await page.waitForSelector(".vorn-attachment-chip");
    expect(await chipNames(page)).toEqual(["1.png", "2.png", "3.png"]);
    expect(await feedback(page)).toBe("Máximo de 3 anexos locais por mensagem.");
    expect(await page.locator(".vorn-attachment-feedback").getAttribute("role")).toBe("status");
    const box = page.locator(".vorn-composer__attachments");
    expect(await box.getAttribute("aria-label")).toBe("Itens prontos para enviar");
    expect(await box.locator(".vorn-composer__attachments-status").textContent()).toBe(" Anexos prontos para enviar");
    expect(await box.locator(".vorn-attachment-chips").getAttribute("aria-label")).toBe("3 anexos locais");
    expect(await box.locator(".vorn-attachment-chip__size").allTextContents()).toEqual(["1 KB", "1 KB", "1 KB"]);
    const firstImage = box.locator(".vorn-attachment-chip__image").first();
    expect(await firstImage.getAttribute("alt")).toBe("Prévia local de 1.png");
    const previewUrl = (await firstImage.getAttribute("src"))!;
    expect(previewUrl).toMatch(/^blob:/);
    expect(await page.locator(".vorn-format-bar button").isDisabled()).toBe(true);
    // The picker was emptied, so a later choice of the same file reports a change.
    expect(await page.locator(PICKER).inputValue()).toBe("");

    await page.getByRole("button", { name: "Remover 1.png" }).click();
    expect(await chipNames(page)).toEqual(["2.png", "3.png"]);
    expect(await page.evaluate(() => (globalThis as { __revoked?: string[] }).__revoked)).toEqual([previewUrl]);
    expect(await box.locator(".vorn-attachment-chips").getAttribute("aria-label")).toBe("2 anexos locais");
    expect(await page.locator(".vorn-format-bar button").isDisabled()).toBe(false);

    await page.setInputFiles(PICKER, [picked({ name: "2.png", mimeType: "image/png" })]);
    await expect.poll(() => chipNames(page)).toEqual(["2.png", "3.png", "2.png"]);
    expect(await feedback(page)).toBe("Arquivo pronto para enviar com sua mensagem.");
    await closePage(page);
  });

  it.each<{ name: string; files: Pick[]; connection: ScriptedAnswer; taken: string[]; text: string }>([
    {
      name: "a document over 3 MiB",
      files: [{ name: "relatorio.pdf", mimeType: "application/pdf", size: 3 * MiB + 1 }],
      connection: WITH_MEDIA,
      taken: [],
      text: "Imagens e documentos acima de 3 MB e demais arquivos acima de 10 MB não são aceitos localmente.",
    },
    {
      name: "an image over 10 MiB beside an audio file",
      files: [
        { name: "grande.png", mimeType: "image/png", size: 10 * MiB + 1 },
        { name: "voz.mp3", mimeType: "audio/mpeg", size: 10 },
      ],
      connection: WITH_MEDIA,
      taken: [],
      text: "Imagens e documentos acima de 3 MB e demais arquivos acima de 10 MB não são aceitos localmente.",
    },
    {
      name: "an audio file",
      files: [{ name: "voz.ogg", mimeType: "audio/ogg", size: 10 }],
      connection: WITH_MEDIA,
      taken: [],
      text: "Use imagens, PDF, Word (.docx), Excel (.xlsx ou .xls), TXT ou CSV.",
    },
    {
      name: "a PNG and a JPEG at once",
      files: [
        { name: "a.png", mimeType: "image/png" },
        { name: "b.jpg", mimeType: "image/jpeg" },
      ],
      connection: WITH_MEDIA,
      taken: ["b.jpg"],
      text: "Envie uma imagem ou documento por vez para análise.",
    },
    {
      name: "a spreadsheet named in capitals without a type",
      files: [{ name: "CUSTOS.XLSX", mimeType: "", size: 2000 }],
      connection: WITH_MEDIA,
      taken: ["CUSTOS.XLSX"],
      text: "Documento pronto para análise nesta mensagem. Ele será usado somente neste turno.",
    },
    {
      name: "a PNG without the media scope",
      files: [{ name: "a.png", mimeType: "image/png" }],
      connection: WITHOUT_MEDIA,
      taken: ["a.png"],
      text: "Arquivo pronto. Conecte sua conta Tavra Bot para enviar.",
    },
    {
      name: "a JPEG without the media scope",
      files: [{ name: "b.jpg", mimeType: "image/jpeg" }],
      connection: WITHOUT_MEDIA,
      taken: ["b.jpg"],
      text: "Imagem pronta para análise nesta mensagem. Ela será usada somente neste turno.",
    },
  ])("$name", async ({ files, connection, taken, text }) => {
    const { page } = await openComposer(connection);
    await page.setInputFiles(PICKER, files.map(picked));
    await page.waitForSelector(".vorn-attachment-feedback");
    expect(await feedback(page)).toBe(text);
    expect(await chipNames(page)).toEqual(taken);
    await closePage(page);
  });

  it("shows a file icon instead of a preview for a document, and keeps the text when the picker is cancelled", async () => {
    const { page } = await openComposer(WITH_MEDIA);
    await page.setInputFiles(PICKER, [picked({ name: "notas.txt", mimeType: "text/plain", size: 3 * MiB })]);
    await page.waitForSelector(".vorn-attachment-chip");
    expect(await page.locator(".vorn-attachment-chip__image").count()).toBe(0);
    expect(await page.locator(".vorn-attachment-chip svg").count()).toBe(2);
    expect(await page.locator(".vorn-attachment-chip__size").textContent()).toBe("3.0 MB");
    expect(await page.locator(".vorn-attachment-chip__name").getAttribute("title")).toBe("notas.txt");
    await page.setInputFiles(PICKER, []);
    expect(await feedback(page)).toBe("Documento pronto para análise nesta mensagem. Ele será usado somente neste turno.");
    expect(await chipNames(page)).toEqual(["notas.txt"]);
    await closePage(page);
  });
});
