// The page's side of the signed updates: the check (once automatically, 3 s after the main view
// starts, and on demand), the download and installation with its progress, and the restart. The
// updater itself belongs to the shell; the page holds at most one of its update records at a time
// and gives it back when it is replaced or the view goes.

import {
  checkForUpdateRecord,
  downloadAndInstallUpdate,
  releaseShellResource,
  restartApplication,
  type DownloadEvent,
  type UpdateRecord,
} from "../shell/shell";
import type { UpdateProgress } from "./download-progress";

export type UpdateState = "idle" | "checking" | "current" | "available" | "failed" | "downloading";

export interface UpdateDetails {
  version: string;
  // null when the release has no notes, or only white space.
  notes: string | null;
  publishedAt: string | null;
}

export interface UpdaterSnapshot {
  updateState: UpdateState;
  updateDetails: UpdateDetails | null;
  updateProgress: UpdateProgress | null;
  updateFeedback: string;
}

export const INITIAL_UPDATER_SNAPSHOT: UpdaterSnapshot = {
  updateState: "idle",
  updateDetails: null,
  updateProgress: null,
  updateFeedback: "",
};

export const STARTUP_CHECK_DELAY_MS = 3000;
export const CHECK_TIMEOUT_MS = 15_000;
export const INSTALL_TIMEOUT_MS = 120_000;

export const TEXT_UP_TO_DATE = "O Tavra Bot já está atualizado.";
export const TEXT_UPDATE_READY = "Uma atualização assinada está pronta. Você decide quando instalar.";
export const TEXT_CHECK_FAILED =
  "Não foi possível verificar atualizações agora. A conversa e a conexão atual continuam funcionando normalmente.";
export const TEXT_DOWNLOADING = "Baixando e verificando a atualização assinada…";
export const TEXT_INSTALLED = "Atualização instalada. Reiniciando o Tavra Bot…";
export const TEXT_INSTALL_FAILED =
  "Não foi possível instalar esta atualização. Nenhuma versão foi substituída; tente novamente mais tarde.";

// The shell operations the flow needs; tests hand in their own.
export interface UpdaterOperations {
  check(timeoutMs: number): Promise<UpdateRecord | null>;
  downloadAndInstall(rid: number, onEvent: (event: DownloadEvent) => void, timeoutMs: number): Promise<unknown>;
  release(rid: number): Promise<unknown>;
  restart(): Promise<unknown>;
}

export const SHELL_UPDATER_OPERATIONS: UpdaterOperations = {
  check: checkForUpdateRecord,
  downloadAndInstall: downloadAndInstallUpdate,
  release: releaseShellResource,
  restart: restartApplication,
};

export function updateDetailsOf(record: UpdateRecord): UpdateDetails {
  const notes = record.body?.trim() ?? "";
  return { version: record.version, notes: notes === "" ? null : notes, publishedAt: record.date };
}

export interface Updater {
  checkForUpdate(): Promise<void>;
  installUpdate(): Promise<void>;
  // Once per updater: a second call does nothing.
  scheduleStartupCheck(): void;
  // The view has gone: the timer stops, the held record is released and later answers change nothing.
  dispose(): void;
}

export function createUpdater(operations: UpdaterOperations, onChange: (snapshot: UpdaterSnapshot) => void): Updater {
  let snapshot = INITIAL_UPDATER_SNAPSHOT;
  let pendingUpdate: UpdateRecord | null = null;
  let updateCheckScheduled = false;
  let startupTimer: ReturnType<typeof setTimeout> | null = null;
  let disposed = false;

  function publish(change: Partial<UpdaterSnapshot>) {
    if (disposed) {
      return;
    }
    snapshot = { ...snapshot, ...change };
    onChange(snapshot);
  }

  function releaseQuietly(record: UpdateRecord): Promise<void> {
    return operations.release(record.rid).then(
      () => undefined,
      () => undefined,
    );
  }

  const running = () => snapshot.updateState === "checking" || snapshot.updateState === "downloading";

  async function checkForUpdate() {
    if (disposed || running()) {
      return;
    }
    const stale = pendingUpdate;
    pendingUpdate = null;
    if (stale) {
      await releaseQuietly(stale);
      // The view may have gone, or another check begun, while the release was on its way.
      if (disposed || running()) {
        return;
      }
    }
    publish({ updateState: "checking", updateDetails: null, updateProgress: null, updateFeedback: "" });
    let record: UpdateRecord | null;
    try {
      record = await operations.check(CHECK_TIMEOUT_MS);
    } catch {
      publish({ updateState: "failed", updateFeedback: TEXT_CHECK_FAILED });
      return;
    }
    if (record === null) {
      publish({ updateState: "current", updateFeedback: TEXT_UP_TO_DATE });
      return;
    }
    if (disposed) {
      // Nobody is left to install it; the shell would otherwise hold it for the life of the process.
      void releaseQuietly(record);
      return;
    }
    pendingUpdate = record;
    publish({ updateState: "available", updateDetails: updateDetailsOf(record), updateFeedback: TEXT_UPDATE_READY });
  }

  async function installUpdate() {
    const held = pendingUpdate;
    if (disposed || held === null || snapshot.updateState !== "available") {
      return;
    }
    publish({ updateState: "downloading", updateFeedback: TEXT_DOWNLOADING });
    let downloadedBytes = 0;
    let totalBytes: number | null = null;
    const onEvent = (event: DownloadEvent) => {
      if (event.kind === "started") {
        totalBytes = event.contentLength;
      } else if (event.kind === "progress") {
        downloadedBytes += event.chunkLength;
      } else {
        return;
      }
      publish({ updateProgress: { downloadedBytes, totalBytes } });
    };
    try {
      await operations.downloadAndInstall(held.rid, onEvent, INSTALL_TIMEOUT_MS);
      if (disposed) {
        return;
      }
      await operations.restart();
      publish({ updateFeedback: TEXT_INSTALLED });
    } catch {
      // The record stays held, so the user can try again.
      publish({ updateState: "available", updateFeedback: TEXT_INSTALL_FAILED });
    }
  }

  return {
    checkForUpdate,
    installUpdate,
    scheduleStartupCheck() {
      if (disposed || updateCheckScheduled) {
        return;
      }
      updateCheckScheduled = true;
      startupTimer = setTimeout(() => {
        startupTimer = null;
        void checkForUpdate();
      }, STARTUP_CHECK_DELAY_MS);
    },
    dispose() {
      if (disposed) {
        return;
      }
      disposed = true;
      if (startupTimer !== null) {
        clearTimeout(startupTimer);
      }
      if (pendingUpdate) {
        void releaseQuietly(pendingUpdate);
        pendingUpdate = null;
      }
    },
  };
}
