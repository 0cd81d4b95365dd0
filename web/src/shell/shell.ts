// The page's one way to the window shell. Views call these functions and nothing else of the shell;
// outside the shell (an ordinary browser) every call is refused before anything is sent.

import {
  isPageCommand,
  type AvatarEvent,
  type PageCommand,
  type PageCommandArguments,
  type WindowEvent,
} from "./commands";

interface ShellEvent {
  event: string;
  id: number;
  payload: unknown;
}

interface TavraShell {
  present: true;
  windowLabel: string;
  invoke(command: string, args: object): Promise<unknown>;
  listen(event: string, handler: (event: ShellEvent) => void): Promise<() => Promise<unknown>>;
  startDragging(): Promise<unknown>;
  hideWindow(): Promise<unknown>;
  checkUpdate(timeout: number): Promise<unknown>;
  downloadAndInstall(rid: number, onEvent: (message: unknown) => void, timeout: number): Promise<unknown>;
  releaseResource(rid: number): Promise<unknown>;
  restart(): Promise<unknown>;
}

declare global {
  var __tavraShell: TavraShell | undefined;
}

export const OUTSIDE_SHELL_TEXT = "O Tavra Bot Desktop não está disponível nesta janela.";
export const UNKNOWN_COMMAND_TEXT = "Comando desconhecido.";

function currentShell(): TavraShell | null {
  const shell = globalThis.__tavraShell;
  return typeof shell === "object" && shell !== null && shell.present === true ? shell : null;
}

function withShell<T>(run: (shell: TavraShell) => Promise<T>): Promise<T> {
  const shell = currentShell();
  return shell ? run(shell) : Promise.reject(OUTSIDE_SHELL_TEXT);
}

export function isInsideShell(): boolean {
  return currentShell() !== null;
}

export function currentWindowLabel(): string | null {
  return currentShell()?.windowLabel ?? null;
}

type CommandFailureWatcher = (command: PageCommand, failure: unknown) => void;

const commandFailureWatchers = new Set<CommandFailureWatcher>();

// Lets a view hear of every command that fails, whichever part of the page sent it, before the
// sender's own handling; returns the way to stop.
export function watchCommandFailures(watcher: CommandFailureWatcher): () => void {
  commandFailureWatchers.add(watcher);
  return () => {
    commandFailureWatchers.delete(watcher);
  };
}

export function invokeCommand<C extends PageCommand>(
  command: C,
  args: PageCommandArguments[C],
): Promise<unknown> {
  if (!isPageCommand(command)) {
    return Promise.reject(UNKNOWN_COMMAND_TEXT);
  }
  return withShell((shell) => shell.invoke(command, args)).catch((failure: unknown) => {
    commandFailureWatchers.forEach((watcher) => watcher(command, failure));
    throw failure;
  });
}

// Resolves to the cancel operation; the handler sees only each event's payload.
export function listenToEvent(
  event: AvatarEvent | WindowEvent,
  handler: (payload: unknown) => void,
): Promise<() => Promise<unknown>> {
  return withShell((shell) => shell.listen(event, (message) => handler(message.payload)));
}

export function startWindowDrag(): Promise<unknown> {
  return withShell((shell) => shell.startDragging());
}

export function hideCurrentWindow(): Promise<unknown> {
  return withShell((shell) => shell.hideWindow());
}

export interface UpdateRecord {
  rid: number;
  currentVersion: string;
  version: string;
  date: string | null;
  body: string | null;
  rawJson: unknown;
}

export const UPDATE_READ_FAILED = "Resposta de atualização inválida.";

function optionalText(value: unknown): string | null {
  return typeof value === "string" ? value : null;
}

function readUpdateRecord(value: unknown): UpdateRecord | null {
  if (value === null) {
    return null;
  }
  if (typeof value !== "object" || Array.isArray(value)) {
    throw UPDATE_READ_FAILED;
  }
  const record = value as Record<string, unknown>;
  if (!Number.isInteger(record.rid) || typeof record.version !== "string") {
    throw UPDATE_READ_FAILED;
  }
  return {
    rid: record.rid as number,
    currentVersion: optionalText(record.currentVersion) ?? "",
    version: record.version,
    date: optionalText(record.date),
    body: optionalText(record.body),
    rawJson: record.rawJson ?? null,
  };
}

// Null when no update is offered.
export function checkForUpdateRecord(timeoutMs: number): Promise<UpdateRecord | null> {
  return withShell((shell) => shell.checkUpdate(timeoutMs).then(readUpdateRecord));
}

export type DownloadEvent =
  | { kind: "started"; contentLength: number | null }
  | { kind: "progress"; chunkLength: number }
  | { kind: "finished" };

function readDownloadEvent(message: unknown): DownloadEvent | null {
  if (typeof message !== "object" || message === null) {
    return null;
  }
  const event = message as Record<string, unknown>;
  switch (event.kind) {
    case "started":
      return {
        kind: "started",
        contentLength: typeof event.contentLength === "number" ? event.contentLength : null,
      };
    case "progress":
      return typeof event.chunkLength === "number" ? { kind: "progress", chunkLength: event.chunkLength } : null;
    case "finished":
      return { kind: "finished" };
    default:
      return null;
  }
}

// Progress events reach `onEvent` in the order the shell sent them.
export function downloadAndInstallUpdate(
  rid: number,
  onEvent: (event: DownloadEvent) => void,
  timeoutMs: number,
): Promise<unknown> {
  return withShell((shell) =>
    shell.downloadAndInstall(
      rid,
      (message) => {
        const event = readDownloadEvent(message);
        if (event) {
          onEvent(event);
        }
      },
      timeoutMs,
    ),
  );
}

export function releaseShellResource(rid: number): Promise<unknown> {
  return withShell((shell) => shell.releaseResource(rid));
}

export function restartApplication(): Promise<unknown> {
  return withShell((shell) => shell.restart());
}
