import { describe, expect, it } from "vitest";
import {
  formatSize,
  isAllowedAttachment,
  isAnalysisDocument,
  isAnalysisImage,
  normalizeMediaType,
  planAddFiles,
  releasePreview,
  toAttachmentArguments,
  toLocalAttachment,
  type AddFilesContext,
  type PickedFile,
} from "./attachments";

const MiB = 1024 * 1024;
const DOCX = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";

describe("media type normalisation", () => {
  it.each([
    ["image/png", "photo.png", "image/png"],
    ["Text/Plain; charset=UTF-8", "notes.txt", "text/plain"],
    ["  IMAGE/JPEG  ", "x", "image/jpeg"],
    ["", "REPORT.PDF", "application/pdf"],
    ["application/octet-stream", "sheet.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"],
    ["", "old.xls", "application/vnd.ms-excel"],
    ["", "letter.docx", DOCX],
    ["", "photo.JPEG", "image/jpeg"],
    ["", "photo.png", "application/octet-stream"],
    ["", "pdf", "application/pdf"],
    ["", "archive.tar.csv", "text/csv"],
    ["", "", "application/octet-stream"],
    ["", undefined, "application/octet-stream"],
    ["application/octet-stream", undefined, "application/octet-stream"],
    [";charset=utf-8", "a.txt", "text/plain"],
  ])("%j named %j is %s", (type, name, expected) => {
    expect(normalizeMediaType(type, name)).toBe(expected);
  });
});

describe("allowed attachments", () => {
  it.each([
    ["photo.png", "image/png", true],
    ["REPORT.PDF", "", true],
    ["Relatório.pdf", "application/pdf", false],
    [".hidden.png", "image/png", false],
    ["-dash.png", "image/png", false],
    ["a..b.png", "image/png", false],
    [`${"a".repeat(124)}.png`, "image/png", true],
    [`${"a".repeat(125)}.png`, "image/png", false],
    ["my file_v2-final.txt", "text/plain", true],
    ["photo.png", "", false],
    ["photo.bmp", "image/png", false],
    ["photo.png", "image/bmp", false],
    ["voice.mp3", "audio/mpeg", true],
    ["tab\tname.txt", "text/plain", false],
  ])("%j typed %j is allowed: %s", (name, type, expected) => {
    expect(isAllowedAttachment(name, type)).toBe(expected);
  });

  it.each([
    ["a.pdf", "", true, false],
    ["a.csv", "text/csv; charset=utf-8", true, false],
    ["a.docx", DOCX, true, false],
    ["a.jpg", "", false, true],
    ["a.png", "image/png", false, false],
    ["a.mp3", "audio/mpeg", false, false],
  ])("%j typed %j: analysis document %s, analysis image %s", (name, type, document, image) => {
    expect(isAnalysisDocument(name, type)).toBe(document);
    expect(isAnalysisImage(name, type)).toBe(image);
  });
});

describe("size text", () => {
  it.each([
    [0, "1 KB"],
    [511, "1 KB"],
    [1024, "1 KB"],
    [1535, "1 KB"],
    [1536, "2 KB"],
    [200 * 1024, "200 KB"],
    [MiB - 1, "1024 KB"],
    [MiB, "1.0 MB"],
    [12.5 * MiB, "12.5 MB"],
    [10 * MiB, "10.0 MB"],
  ])("%i bytes read %s", (bytes, expected) => {
    expect(formatSize(bytes)).toBe(expected);
  });
});

describe("adding picked files", () => {
  const file = (name: string, type: string, size = 1000): PickedFile => ({ name, type, size });
  const png = (name = "photo.png", size = 1000) => file(name, "image/png", size);
  const media: AddFilesContext = { waitingCount: 0, canSendMedia: true, fullAgent: true };
  const agentOnly: AddFilesContext = { waitingCount: 0, canSendMedia: false, fullAgent: true };

  it.each<[string, PickedFile[], AddFilesContext, string[], string | null]>([
    ["an analysis file of exactly 3 MiB", [file("a.pdf", "application/pdf", 3 * MiB)], media, ["a.pdf"],
      "Documento pronto para análise nesta mensagem. Ele será usado somente neste turno."],
    ["an analysis file one byte over 3 MiB", [file("a.pdf", "application/pdf", 3 * MiB + 1)], media, [],
      "Imagens e documentos acima de 3 MB e demais arquivos acima de 10 MB não são aceitos localmente."],
    ["a JPEG over 3 MiB", [file("a.jpg", "image/jpeg", 3 * MiB + 1)], media, [],
      "Imagens e documentos acima de 3 MB e demais arquivos acima de 10 MB não são aceitos localmente."],
    ["a PNG of 5 MiB", [png("big.png", 5 * MiB)], media, ["big.png"], "Arquivo pronto para enviar com sua mensagem."],
    ["a PNG of exactly 10 MiB", [png("big.png", 10 * MiB)], media, ["big.png"], "Arquivo pronto para enviar com sua mensagem."],
    ["a PNG one byte over 10 MiB", [png("big.png", 10 * MiB + 1)], media, [],
      "Imagens e documentos acima de 3 MB e demais arquivos acima de 10 MB não são aceitos localmente."],
    ["an untyped PDF named in capitals", [file("REPORT.PDF", "")], media, ["REPORT.PDF"],
      "Documento pronto para análise nesta mensagem. Ele será usado somente neste turno."],
    ["an untyped PNG", [file("photo.png", "")], media, [], "Use imagens, PDF, Word (.docx), Excel (.xlsx ou .xls), TXT ou CSV."],
    ["plain text described with capitals and a character set", [file("notes.txt", "Text/Plain; charset=UTF-8")], media,
      ["notes.txt"], "Documento pronto para análise nesta mensagem. Ele será usado somente neste turno."],
    ["a name beginning with a dot", [png(".photo.png")], media, [], "Use imagens, PDF, Word (.docx), Excel (.xlsx ou .xls), TXT ou CSV."],
    ["a name beginning with a dash", [png("-photo.png")], media, [], "Use imagens, PDF, Word (.docx), Excel (.xlsx ou .xls), TXT ou CSV."],
    ["an accented name", [png("foto-verão.png")], media, [], "Use imagens, PDF, Word (.docx), Excel (.xlsx ou .xls), TXT ou CSV."],
    ["a name holding two dots", [png("a..png")], media, [], "Use imagens, PDF, Word (.docx), Excel (.xlsx ou .xls), TXT ou CSV."],
    ["a name of 129 characters", [png(`${"a".repeat(125)}.png`)], media, [],
      "Use imagens, PDF, Word (.docx), Excel (.xlsx ou .xls), TXT ou CSV."],
    ["an audio file", [file("voice.mp3", "audio/mpeg")], media, [], "Use imagens, PDF, Word (.docx), Excel (.xlsx ou .xls), TXT ou CSV."],
    ["four PNGs into an empty composer", [png("1.png"), png("2.png"), png("3.png"), png("4.png")], media,
      ["1.png", "2.png", "3.png"], "Máximo de 3 anexos locais por mensagem."],
    ["a PNG while three files wait", [png()], { ...media, waitingCount: 3 }, [], "Máximo de 3 anexos locais por mensagem."],
    ["a PNG and a JPEG at once", [png(), file("b.jpg", "image/jpeg")], media, ["b.jpg"],
      "Envie uma imagem ou documento por vez para análise."],
    ["a PDF while an image waits", [file("a.pdf", "application/pdf")], { ...media, waitingCount: 1 }, [],
      "Envie uma imagem ou documento por vez para análise."],
    ["a PNG while a JPEG waits", [png()], { ...media, waitingCount: 1 }, ["photo.png"], "Arquivo pronto para enviar com sua mensagem."],
    ["a file too large and a file refused", [png("big.png", 11 * MiB), file("voice.mp3", "audio/mpeg")], media, [],
      "Imagens e documentos acima de 3 MB e demais arquivos acima de 10 MB não são aceitos localmente."],
    ["a PNG on the full agent without media", [png()], agentOnly, ["photo.png"], "Arquivo pronto. Conecte sua conta Tavra Bot para enviar."],
    ["a JPEG on the full agent without media", [file("a.jpg", "image/jpeg")], agentOnly, ["a.jpg"],
      "Imagem pronta para análise nesta mensagem. Ela será usada somente neste turno."],
    ["a PDF on the full agent without media", [file("a.pdf", "application/pdf")], agentOnly, ["a.pdf"],
      "Documento pronto para análise nesta mensagem. Ele será usado somente neste turno."],
    ["a JPEG without any connection", [file("a.jpg", "image/jpeg")], { waitingCount: 0, canSendMedia: false, fullAgent: false },
      ["a.jpg"], "Arquivo pronto. Conecte sua conta Tavra Bot para enviar."],
    ["nothing (the picker was cancelled)", [], media, [], null],
  ])("%s", (_name, files, context, takenNames, feedback) => {
    const plan = planAddFiles(files, context);
    expect(plan.taken.map((taken) => taken.name)).toEqual(takenNames);
    expect(plan.feedback).toBe(feedback);
  });

  it("hands back the very objects it was given", () => {
    const picked = [png()];
    expect(planAddFiles(picked, media).taken[0]).toBe(picked[0]);
  });
});

describe("local attachments", () => {
  it.each([
    ["image/png", "photo.png", true],
    ["audio/ogg", "voice.ogg", true],
    ["application/pdf", "a.pdf", false],
    // The preview follows the type the picker reported, before any guess from the name.
    ["", "photo.jpg", false],
  ])("typed %j named %j gets a preview: %s", (type, name, preview) => {
    const attachment = toLocalAttachment(new File(["abc"], name, { type }));
    expect(attachment.previewUrl !== undefined).toBe(preview);
    expect(attachment).toMatchObject({ name, size: 3, kind: "file", type: normalizeMediaType(type, name) });
    releasePreview(attachment);
  });

  it("gives every file its own id", () => {
    const file = new File(["abc"], "a.txt", { type: "text/plain" });
    expect(toLocalAttachment(file).id).not.toBe(toLocalAttachment(file).id);
  });

  it("turns the waiting files into the media send's argument, in order, byte for byte", async () => {
    const files = [
      toLocalAttachment(new File([new Uint8Array([0, 127, 128, 255])], "a.jpg", { type: "image/jpeg" })),
      toLocalAttachment(new File(["hi"], "b.TXT", { type: "" })),
    ];
    await expect(toAttachmentArguments(files)).resolves.toEqual([
      { name: "a.jpg", mimeType: "image/jpeg", bytes: [0, 127, 128, 255] },
      { name: "b.TXT", mimeType: "text/plain", bytes: [104, 105] },
    ]);
    files.forEach(releasePreview);
  });
});
