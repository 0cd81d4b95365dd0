// Which local files the composer accepts, how their types are read, and the texts for the rest. The
// back end checks the files again; these checks decide what can be attached at all.
import type { MediaAttachmentArgument } from "../shell/commands";

export const MAX_ATTACHMENTS = 3;
export const MAX_FILE_BYTES = 10 * 1024 * 1024;
export const MAX_ANALYSIS_FILE_BYTES = 3 * 1024 * 1024;
export const PICKER_FILTER = ".jpg,.jpeg,.png,.webp,.gif,.pdf,.docx,.xlsx,.xls,.txt,.csv";

const OCTET_STREAM = "application/octet-stream";
const DOCX = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
const XLSX = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
const XLS = "application/vnd.ms-excel";
const JPEG = "image/jpeg";

const ALLOWED_TYPES: ReadonlySet<string> = new Set([
  JPEG,
  "image/png",
  "image/webp",
  "image/gif",
  "application/pdf",
  DOCX,
  XLSX,
  XLS,
  "text/plain",
  "text/csv",
  "audio/webm",
  "audio/mp4",
  "audio/ogg",
  "audio/wav",
  "audio/mpeg",
]);

const ALLOWED_EXTENSIONS: ReadonlySet<string> = new Set([
  "jpg",
  "jpeg",
  "png",
  "webp",
  "gif",
  "pdf",
  "docx",
  "xlsx",
  "xls",
  "txt",
  "csv",
  "webm",
  "mp4",
  "m4a",
  "ogg",
  "wav",
  "mp3",
]);

// Only the types a picker commonly leaves out; an image type is never guessed from its name.
const TYPE_BY_EXTENSION: ReadonlyMap<string, string> = new Map([
  ["jpg", JPEG],
  ["jpeg", JPEG],
  ["pdf", "application/pdf"],
  ["docx", DOCX],
  ["xlsx", XLSX],
  ["xls", XLS],
  ["txt", "text/plain"],
  ["csv", "text/csv"],
]);

const ANALYSIS_DOCUMENT_TYPES: ReadonlySet<string> = new Set(["application/pdf", DOCX, XLSX, XLS, "text/plain", "text/csv"]);

const SIMPLE_NAME = /^[A-Za-z0-9][A-Za-z0-9._ -]{0,127}$/;

export const TEXT_TOO_LARGE =
  "Imagens e documentos acima de 3 MB e demais arquivos acima de 10 MB não são aceitos localmente.";
export const TEXT_REFUSED = "Use imagens, PDF, Word (.docx), Excel (.xlsx ou .xls), TXT ou CSV.";
export const TEXT_ONE_ANALYSIS_FILE = "Envie uma imagem ou documento por vez para análise.";
export const TEXT_TOO_MANY = "Máximo de 3 anexos locais por mensagem.";
export const TEXT_IMAGE_READY = "Imagem pronta para análise nesta mensagem. Ela será usada somente neste turno.";
export const TEXT_DOCUMENT_READY = "Documento pronto para análise nesta mensagem. Ele será usado somente neste turno.";
export const TEXT_FILE_READY = "Arquivo pronto para enviar com sua mensagem.";
export const TEXT_FILE_READY_CONNECT = "Arquivo pronto. Conecte sua conta Tavra Bot para enviar.";

// The text after the last "."; a name without one is its own extension.
function extensionOf(name: string): string {
  return name.slice(name.lastIndexOf(".") + 1).toLowerCase();
}

export function normalizeMediaType(reportedType: string, name?: string): string {
  const base = (reportedType.toLowerCase().split(";")[0] ?? "").trim();
  if ((base === "" || base === OCTET_STREAM) && name) {
    return TYPE_BY_EXTENSION.get(extensionOf(name)) ?? OCTET_STREAM;
  }
  return base === "" ? OCTET_STREAM : base;
}

export function isAllowedAttachment(name: string, reportedType: string): boolean {
  return (
    ALLOWED_TYPES.has(normalizeMediaType(reportedType, name)) &&
    ALLOWED_EXTENSIONS.has(extensionOf(name)) &&
    SIMPLE_NAME.test(name) &&
    !name.includes("..")
  );
}

export function isAnalysisDocument(name: string, reportedType: string): boolean {
  return ANALYSIS_DOCUMENT_TYPES.has(normalizeMediaType(reportedType, name));
}

export function isAnalysisImage(name: string, reportedType: string): boolean {
  return normalizeMediaType(reportedType, name) === JPEG;
}

export function isAnalysisFile(file: PickedFile): boolean {
  return isAnalysisDocument(file.name, file.type) || isAnalysisImage(file.name, file.type);
}

export function formatSize(bytes: number): string {
  if (bytes < 1024 * 1024) {
    return `${Math.max(1, Math.round(bytes / 1024))} KB`;
  }
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

// What the composer needs of a picked file (a `File` has all of it).
export interface PickedFile {
  name: string;
  size: number;
  type: string;
}

export interface AddFilesPlan<F extends PickedFile> {
  taken: F[];
  // null: the feedback line stays as it was.
  feedback: string | null;
}

export interface AddFilesContext {
  waitingCount: number;
  canSendMedia: boolean;
  fullAgent: boolean;
}

// Decides which of the picked files join the waiting ones and what the feedback line says. Files for
// analysis go one at a time and only into an empty composer; audio is refused here although the
// service accepts it.
export function planAddFiles<F extends PickedFile>(files: readonly F[], context: AddFilesContext): AddFilesPlan<F> {
  const room = Math.max(0, MAX_ATTACHMENTS - context.waitingCount);
  const sized = files.filter((file) => file.size <= (isAnalysisFile(file) ? MAX_ANALYSIS_FILE_BYTES : MAX_FILE_BYTES));
  const tooLarge = sized.length < files.length;
  const kept = sized.filter(
    (file) => isAllowedAttachment(file.name, file.type) && !normalizeMediaType(file.type, file.name).startsWith("audio/"),
  );
  const refused = kept.length < sized.length;

  const analysisFile = kept.find(isAnalysisFile);
  let taken: F[];
  if (analysisFile) {
    taken = context.waitingCount === 0 ? [analysisFile] : [];
  } else {
    taken = kept.slice(0, room);
  }
  const leftOver = kept.length > taken.length;

  let feedback: string | null = null;
  if (tooLarge) {
    feedback = TEXT_TOO_LARGE;
  } else if (refused) {
    feedback = TEXT_REFUSED;
  } else if (leftOver) {
    feedback = analysisFile ? TEXT_ONE_ANALYSIS_FILE : TEXT_TOO_MANY;
  } else if (taken.length > 0) {
    if (context.canSendMedia || (context.fullAgent && analysisFile)) {
      if (!analysisFile) {
        feedback = TEXT_FILE_READY;
      } else {
        feedback = isAnalysisImage(analysisFile.name, analysisFile.type) ? TEXT_IMAGE_READY : TEXT_DOCUMENT_READY;
      }
    } else {
      feedback = TEXT_FILE_READY_CONNECT;
    }
  }
  return { taken, feedback };
}

// A file waiting in the composer, or sent with a message.
export interface LocalAttachment {
  id: string;
  name: string;
  size: number;
  type: string;
  file: File;
  kind: "file";
  previewUrl?: string;
}

function attachmentId(file: File): string {
  if (typeof globalThis.crypto?.randomUUID === "function") {
    return globalThis.crypto.randomUUID();
  }
  return `${file.name}-${file.size}-${file.lastModified}-${Math.random().toString(36).slice(2)}`;
}

export function toLocalAttachment(file: File): LocalAttachment {
  const attachment: LocalAttachment = {
    id: attachmentId(file),
    name: file.name,
    size: file.size,
    type: normalizeMediaType(file.type, file.name),
    file,
    kind: "file",
  };
  if (file.type.startsWith("image/") || file.type.startsWith("audio/")) {
    attachment.previewUrl = URL.createObjectURL(file);
  }
  return attachment;
}

export function releasePreview(attachment: LocalAttachment): void {
  if (attachment.previewUrl !== undefined) {
    URL.revokeObjectURL(attachment.previewUrl);
  }
}

// The media send's `attachments` argument: every file read at once, in the order they wait.
export function toAttachmentArguments(attachments: readonly LocalAttachment[]): Promise<MediaAttachmentArgument[]> {
  return Promise.all(
    attachments.map(async (attachment) => ({
      name: attachment.name,
      mimeType: normalizeMediaType(attachment.type),
      bytes: Array.from(new Uint8Array(await attachment.file.arrayBuffer())),
    })),
  );
}
