import { afterEach, describe, expect, it, vi } from "vitest";
import type { DownloadEvent, UpdateRecord } from "../shell/shell";
import { formatDownloadProgress, type UpdateProgress } from "./download-progress";
import {
  CHECK_TIMEOUT_MS,
  INSTALL_TIMEOUT_MS,
  TEXT_CHECK_FAILED,
  TEXT_DOWNLOADING,
  TEXT_INSTALL_FAILED,
  TEXT_INSTALLED,
  TEXT_UP_TO_DATE,
  TEXT_UPDATE_READY,
  createUpdater,
  type UpdaterOperations,
  type UpdaterSnapshot,
} from "./updater";

interface Deferred<T> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(reason: unknown): void;
}

function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

const record = (rid: number, body: string | null = "Correções de estabilidade."): UpdateRecord => ({
  rid,
  currentVersion: "2.4.19",
  version: "2.5.0",
  date: "2026-03-01T10:00:00Z",
  body,
  rawJson: {},
});

function nth<T>(list: T[], index: number): T {
  const item = list[index];
  if (item === undefined) {
    throw new Error(`operation ${index} was never asked for`);
  }
  return item;
}

// Every updater operation waits until the test settles it, and says in `log` that it was asked.
function fakeShell() {
  const log: string[] = [];
  const checks: Deferred<UpdateRecord | null>[] = [];
  const installs: { rid: number; onEvent(event: DownloadEvent): void; done: Deferred<unknown> }[] = [];
  const releases: Deferred<unknown>[] = [];
  const restarts: Deferred<unknown>[] = [];
  const operations: UpdaterOperations = {
    check(timeoutMs) {
      log.push(`check ${timeoutMs}`);
      checks.push(deferred());
      return checks.at(-1)!.promise;
    },
    downloadAndInstall(rid, onEvent, timeoutMs) {
      log.push(`install ${rid} ${timeoutMs}`);
      installs.push({ rid, onEvent, done: deferred() });
      return installs.at(-1)!.done.promise;
    },
    release(rid) {
      log.push(`release ${rid}`);
      releases.push(deferred());
      return releases.at(-1)!.promise;
    },
    restart() {
      log.push("restart");
      restarts.push(deferred());
      return restarts.at(-1)!.promise;
    },
  };
  let latest: UpdaterSnapshot | null = null;
  const updater = createUpdater(operations, (snapshot) => {
    latest = snapshot;
  });
  return {
    log,
    updater,
    snapshot: () => latest!,
    check: (index: number) => nth(checks, index),
    install: (index: number) => nth(installs, index),
    release: (index: number) => nth(releases, index),
    restart: (index: number) => nth(restarts, index),
  };
}

// Lets every settled promise run its continuations.
const flush = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

async function withOffer(rid = 7) {
  const shell = fakeShell();
  void shell.updater.checkForUpdate();
  shell.check(0).resolve(record(rid));
  await flush();
  return shell;
}

afterEach(() => {
  vi.useRealTimers();
});

describe("update check", () => {
  it.each<{ name: string; answer: UpdateRecord | null | Error; expected: UpdaterSnapshot }>([
    {
      name: "no update offered",
      answer: null,
      expected: { updateState: "current", updateDetails: null, updateProgress: null, updateFeedback: TEXT_UP_TO_DATE },
    },
    {
      name: "an update with notes",
      answer: record(3, "\n  Correções de estabilidade.\n\nNovo painel.  \t"),
      expected: {
        updateState: "available",
        updateDetails: {
          version: "2.5.0",
          notes: "Correções de estabilidade.\n\nNovo painel.",
          publishedAt: "2026-03-01T10:00:00Z",
        },
        updateProgress: null,
        updateFeedback: TEXT_UPDATE_READY,
      },
    },
    {
      name: "an update whose notes are only white space",
      answer: { ...record(3, " \n\t "), date: null },
      expected: {
        updateState: "available",
        updateDetails: { version: "2.5.0", notes: null, publishedAt: null },
        updateProgress: null,
        updateFeedback: TEXT_UPDATE_READY,
      },
    },
    {
      name: "a failed check",
      answer: new Error("tempo esgotado"),
      expected: { updateState: "failed", updateDetails: null, updateProgress: null, updateFeedback: TEXT_CHECK_FAILED },
    },
  ])("$name", async ({ answer, expected }) => {
    const shell = fakeShell();
    const checking = shell.updater.checkForUpdate();
    expect(shell.snapshot()).toEqual({ updateState: "checking", updateDetails: null, updateProgress: null, updateFeedback: "" });
    if (answer instanceof Error) {
      shell.check(0).reject(answer);
    } else {
      shell.check(0).resolve(answer);
    }
    await checking;
    expect(shell.snapshot()).toEqual(expected);
    expect(shell.log).toEqual([`check ${CHECK_TIMEOUT_MS}`]);
  });

  it("runs one operation at a time: no check while a check or an install runs", async () => {
    const shell = fakeShell();
    void shell.updater.checkForUpdate();
    void shell.updater.checkForUpdate();
    shell.check(0).resolve(record(7));
    await flush();
    void shell.updater.installUpdate();
    void shell.updater.checkForUpdate();
    void shell.updater.installUpdate();
    expect(shell.log).toEqual([`check ${CHECK_TIMEOUT_MS}`, `install 7 ${INSTALL_TIMEOUT_MS}`]);
  });

  it("gives back the record it holds, and waits for that, before asking again; a refused release changes nothing", async () => {
    const shell = await withOffer(7);
    const second = shell.updater.checkForUpdate();
    await flush();
    expect(shell.log).toEqual([`check ${CHECK_TIMEOUT_MS}`, "release 7"]);
    expect(shell.snapshot().updateState).toBe("available");
    // The held record is gone at once: an install in between has nothing to install.
    void shell.updater.installUpdate();
    shell.release(0).reject("recurso desconhecido");
    await flush();
    expect(shell.log).toEqual([`check ${CHECK_TIMEOUT_MS}`, "release 7", `check ${CHECK_TIMEOUT_MS}`]);
    expect(shell.snapshot()).toMatchObject({ updateState: "checking", updateDetails: null, updateFeedback: "" });
    shell.check(1).resolve(null);
    await second;
    expect(shell.snapshot().updateState).toBe("current");
  });
});

describe("install", () => {
  it("does nothing without an offered update", async () => {
    const shell = fakeShell();
    await shell.updater.installUpdate();
    void shell.updater.checkForUpdate();
    shell.check(0).resolve(null);
    await flush();
    await shell.updater.installUpdate();
    expect(shell.log).toEqual([`check ${CHECK_TIMEOUT_MS}`]);
  });

  it("downloads with progress, restarts once installed, and says so", async () => {
    const shell = await withOffer(7);
    const installing = shell.updater.installUpdate();
    expect(shell.snapshot()).toMatchObject({ updateState: "downloading", updateProgress: null, updateFeedback: TEXT_DOWNLOADING });
    const { onEvent, done } = shell.install(0);
    const seen: (UpdateProgress | null)[] = [];
    for (const event of [
      { kind: "started", contentLength: 2000 },
      { kind: "progress", chunkLength: 500 },
      { kind: "progress", chunkLength: 700 },
      { kind: "finished" },
    ] as DownloadEvent[]) {
      onEvent(event);
      seen.push(shell.snapshot().updateProgress);
    }
    expect(seen).toEqual([
      { downloadedBytes: 0, totalBytes: 2000 },
      { downloadedBytes: 500, totalBytes: 2000 },
      { downloadedBytes: 1200, totalBytes: 2000 },
      { downloadedBytes: 1200, totalBytes: 2000 },
    ]);
    done.resolve(null);
    await flush();
    expect(shell.log.at(-1)).toBe("restart");
    expect(shell.snapshot().updateFeedback).toBe(TEXT_DOWNLOADING);
    shell.restart(0).resolve(null);
    await installing;
    expect(shell.snapshot()).toMatchObject({ updateState: "downloading", updateFeedback: TEXT_INSTALLED });
  });

  it.each([
    { name: "the download or installation fails", failAt: "install" },
    { name: "the restart is refused", failAt: "restart" },
  ])("keeps the update for another try when $name", async ({ failAt }) => {
    const shell = await withOffer(7);
    const first = shell.updater.installUpdate();
    shell.install(0).onEvent({ kind: "started", contentLength: null });
    shell.install(0).onEvent({ kind: "progress", chunkLength: 300 });
    if (failAt === "install") {
      shell.install(0).done.reject("assinatura inválida");
    } else {
      shell.install(0).done.resolve(null);
      await flush();
      shell.restart(0).reject("operação não permitida");
    }
    await first;
    expect(shell.snapshot()).toMatchObject({ updateState: "available", updateFeedback: TEXT_INSTALL_FAILED });

    // The second try installs the same record, and shows the first try's progress until its own
    // first event, which starts again from nothing.
    void shell.updater.installUpdate();
    expect(shell.install(1).rid).toBe(7);
    expect(shell.snapshot().updateProgress).toEqual({ downloadedBytes: 300, totalBytes: null });
    shell.install(1).onEvent({ kind: "started", contentLength: 900 });
    expect(shell.snapshot().updateProgress).toEqual({ downloadedBytes: 0, totalBytes: 900 });
  });
});

describe("start-up check and the view going away", () => {
  it("checks once, 3,000 ms after the schedule, and never twice", async () => {
    vi.useFakeTimers();
    const shell = fakeShell();
    shell.updater.scheduleStartupCheck();
    shell.updater.scheduleStartupCheck();
    vi.advanceTimersByTime(2999);
    expect(shell.log).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(shell.log).toEqual([`check ${CHECK_TIMEOUT_MS}`]);
    vi.advanceTimersByTime(60_000);
    expect(shell.log).toHaveLength(1);
  });

  it("does not double a check the user started that still runs when the timer fires", () => {
    vi.useFakeTimers();
    const shell = fakeShell();
    shell.updater.scheduleStartupCheck();
    vi.advanceTimersByTime(1000);
    void shell.updater.checkForUpdate();
    vi.advanceTimersByTime(2000);
    expect(shell.log).toEqual([`check ${CHECK_TIMEOUT_MS}`]);
  });

  it("cancels the timer and gives back the held record when the view goes", async () => {
    vi.useFakeTimers();
    const scheduled = fakeShell();
    scheduled.updater.scheduleStartupCheck();
    scheduled.updater.dispose();
    vi.advanceTimersByTime(5000);
    expect(scheduled.log).toEqual([]);
    vi.useRealTimers();

    const holding = await withOffer(7);
    holding.updater.dispose();
    expect(holding.log).toEqual([`check ${CHECK_TIMEOUT_MS}`, "release 7"]);
  });

  it("gives back a record that arrives after the view went, and shows nothing more", async () => {
    const shell = fakeShell();
    void shell.updater.checkForUpdate();
    const before = shell.snapshot();
    shell.updater.dispose();
    shell.check(0).resolve(record(9));
    await flush();
    expect(shell.log).toEqual([`check ${CHECK_TIMEOUT_MS}`, "release 9"]);
    expect(shell.snapshot()).toBe(before);
  });
});

describe("download progress text", () => {
  const MB = 1024 * 1024;
  it.each<[UpdateProgress | null, string]>([
    [null, "Preparando download seguro…"],
    [{ downloadedBytes: 0, totalBytes: 12.6 * MB }, "0% · 1 KB de 12.6 MB"],
    [{ downloadedBytes: 5.3 * MB, totalBytes: 12.6 * MB }, "42% · 5.3 MB de 12.6 MB"],
    // Halves go up, also where the floating-point quotient falls just short of the half.
    [{ downloadedBytes: 29, totalBytes: 200 }, "15% · 1 KB de 1 KB"],
    [{ downloadedBytes: 1, totalBytes: 200 }, "1% · 1 KB de 1 KB"],
    [{ downloadedBytes: 3 * MB, totalBytes: 2 * MB }, "100% · 3.0 MB de 2.0 MB"],
    [{ downloadedBytes: 512 * 1024, totalBytes: null }, "512 KB baixados"],
    [{ downloadedBytes: 512 * 1024, totalBytes: 0 }, "512 KB baixados"],
    [{ downloadedBytes: 1_048_575, totalBytes: null }, "1024 KB baixados"],
    [{ downloadedBytes: 1_048_576, totalBytes: null }, "1.0 MB baixados"],
    [{ downloadedBytes: 100, totalBytes: null }, "1 KB baixados"],
  ])("%j reads %s", (progress, text) => {
    expect(formatDownloadProgress(progress)).toBe(text);
  });
});
