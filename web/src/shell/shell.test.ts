import { afterEach, describe, expect, it } from "vitest";
import { loadBridge, ok, type LoadedBridge } from "../../bridge/load-bridge";
import {
  OUTSIDE_SHELL_TEXT,
  UNKNOWN_COMMAND_TEXT,
  checkForUpdateRecord,
  currentWindowLabel,
  downloadAndInstallUpdate,
  hideCurrentWindow,
  invokeCommand,
  isInsideShell,
  listenToEvent,
  type DownloadEvent,
} from "./shell";
import type { PageCommand } from "./commands";

function insideShell(windowLabel = "main"): LoadedBridge {
  const bridge = loadBridge({ windowLabel });
  globalThis.__tavraShell = bridge.shell;
  return bridge;
}

afterEach(() => {
  globalThis.__tavraShell = undefined;
});

describe("outside the shell", () => {
  it("is not inside the shell, has no label and refuses every call", async () => {
    expect(isInsideShell()).toBe(false);
    expect(currentWindowLabel()).toBeNull();
    await expect(invokeCommand("secure_vault_status", {})).rejects.toBe(OUTSIDE_SHELL_TEXT);
    await expect(hideCurrentWindow()).rejects.toBe(OUTSIDE_SHELL_TEXT);
    await expect(checkForUpdateRecord(15000)).rejects.toBe(OUTSIDE_SHELL_TEXT);
  });
});

describe("inside the shell", () => {
  it("refuses a command name that is not one of the page's commands, sending nothing", async () => {
    const bridge = insideShell();
    await expect(invokeCommand("read_quorvane_inbox" as PageCommand, {} as never)).rejects.toBe(
      UNKNOWN_COMMAND_TEXT,
    );
    expect(bridge.requests).toEqual([]);
  });

  it("hands an event handler only the payload", async () => {
    const bridge = insideShell("avatar");
    bridge.respondWith(() => ok(5));
    const payloads: unknown[] = [];
    await listenToEvent("vorn-avatar-visual-state", (payload) => payloads.push(payload));
    bridge.deliver(bridge.requests[0]?.args.handler as number, {
      event: "vorn-avatar-visual-state",
      id: 5,
      payload: "thinking",
    });
    expect(payloads).toEqual(["thinking"]);
  });

  it.each([
    { answer: null, expected: null },
    {
      answer: { rid: 9, currentVersion: "2.4.19", version: "2.4.20", date: "2026-01-02T03:04:05Z", body: " Notas ", rawJson: { version: "2.4.20" } },
      expected: { rid: 9, currentVersion: "2.4.19", version: "2.4.20", date: "2026-01-02T03:04:05Z", body: " Notas ", rawJson: { version: "2.4.20" } },
    },
    {
      answer: { rid: 9, version: "2.4.20" },
      expected: { rid: 9, currentVersion: "", version: "2.4.20", date: null, body: null, rawJson: null },
    },
  ])("reads the update check answer $answer", async ({ answer, expected }) => {
    const bridge = insideShell();
    bridge.respondWith(() => ok(answer));
    await expect(checkForUpdateRecord(15000)).resolves.toEqual(expected);
  });

  it.each([{ version: "2.4.20" }, { rid: "9", version: "2.4.20" }, { rid: 9 }, "2.4.20", [1]])(
    "fails an update check answered with %j",
    async (answer) => {
      const bridge = insideShell();
      bridge.respondWith(() => ok(answer));
      await expect(checkForUpdateRecord(15000)).rejects.toBeTypeOf("string");
    },
  );

  it("passes on known download events and drops the others", async () => {
    const bridge = insideShell();
    let finish: (text: string) => void = () => {};
    bridge.respondWith(() => new Promise((resolve) => (finish = resolve)));
    const events: DownloadEvent[] = [];
    const installing = downloadAndInstallUpdate(4, (event) => events.push(event), 120000);
    await Promise.resolve();
    const channel = bridge.requests[0]?.args.onEvent as number;
    const messages = [
      { kind: "started" },
      { kind: "progress", chunkLength: "12" },
      { kind: "paused" },
      { kind: "progress", chunkLength: 12 },
      { kind: "finished" },
    ];
    messages.forEach((message, index) => bridge.deliver(channel, { index, message }));
    finish(ok(null));
    await installing;
    expect(events).toEqual([
      { kind: "started", contentLength: null },
      { kind: "progress", chunkLength: 12 },
      { kind: "finished" },
    ]);
  });
});
