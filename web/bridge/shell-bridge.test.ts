import { describe, expect, it } from "vitest";
import { failure, loadBridge, ok } from "./load-bridge";

const TRANSPORT_FAILED = "Não foi possível falar com o Tavra Bot Desktop.";

describe("presence", () => {
  it("installs nothing without the shell's transport", () => {
    const bridge = loadBridge({ withTransport: false });
    expect(bridge.global.__tavraShell).toBeUndefined();
    expect(bridge.global.__tavraShellReceive).toBeUndefined();
  });

  it("reports the window label the transport gives", () => {
    const bridge = loadBridge({ windowLabel: "avatar" });
    expect(bridge.shell.present).toBe(true);
    expect(bridge.shell.windowLabel).toBe("avatar");
  });
});

describe("command call", () => {
  it("posts the command with its arguments and resolves with the answer's value", async () => {
    const bridge = loadBridge();
    bridge.respondWith(() => ok({ content: "olá" }));
    const reply = await bridge.shell.invoke("send_quorvane_message", {
      content: "oi",
      continuityHandoffId: null,
      startNewTask: false,
    });
    expect(reply).toEqual({ content: "olá" });
    expect(bridge.requests).toEqual([
      {
        kind: "command",
        name: "send_quorvane_message",
        args: { content: "oi", continuityHandoffId: null, startNewTask: false },
      },
    ]);
  });

  it("sends an empty object when the command takes no arguments", async () => {
    const bridge = loadBridge();
    await bridge.shell.invoke("secure_vault_status");
    expect(bridge.requests[0]?.args).toEqual({});
  });

  it("rejects with the command's own text", async () => {
    const bridge = loadBridge();
    bridge.respondWith(() => failure("conecte sua conta Tavra Bot antes de enviar uma mensagem"));
    await expect(bridge.shell.invoke("send_quorvane_message", {})).rejects.toBe(
      "conecte sua conta Tavra Bot antes de enviar uma mensagem",
    );
  });

  it.each([
    ["an answer that is not JSON", () => "{ok"],
    ["an answer with neither member", () => JSON.stringify({ value: 1 })],
    ["an answer with both members", () => JSON.stringify({ ok: 1, error: "x" })],
    ["an error that is not text", () => JSON.stringify({ error: { message: "x" } })],
    ["an answer that is an array", () => "[]"],
    ["a transport that rejects", () => Promise.reject(new Error("gone"))],
  ])("rejects with its one text on %s", async (_case, answer) => {
    const bridge = loadBridge();
    bridge.respondWith(answer as () => string);
    await expect(bridge.shell.invoke("secure_vault_status", {})).rejects.toBe(TRANSPORT_FAILED);
  });
});

describe("shell operations", () => {
  it.each([
    { method: "startDragging", args: [], module: "window", operation: "start_dragging", sent: { label: "avatar" } },
    { method: "hideWindow", args: [], module: "window", operation: "hide", sent: { label: "avatar" } },
    { method: "checkUpdate", args: [15000], module: "updater", operation: "check", sent: { timeout: 15000 } },
    { method: "releaseResource", args: [7], module: "resources", operation: "release", sent: { rid: 7 } },
    { method: "restart", args: [], module: "process", operation: "restart", sent: {} },
  ])("$method posts $module.$operation", async ({ method, args, module, operation, sent }) => {
    const bridge = loadBridge({ windowLabel: "avatar" });
    await bridge.shell[method](...args);
    expect(bridge.requests).toEqual([{ kind: "shell", module, operation, args: sent }]);
  });
});

describe("events", () => {
  it("delivers every event of the subscription until it is cancelled", async () => {
    const bridge = loadBridge({ windowLabel: "avatar" });
    bridge.respondWith(() => ok(41));
    const seen: unknown[] = [];
    const unlisten = await bridge.shell.listen("vorn-avatar-notice", (event: unknown) => seen.push(event));
    const handler = bridge.requests[0]?.args.handler as number;
    expect(bridge.requests[0]).toMatchObject({ module: "event", operation: "listen", args: { event: "vorn-avatar-notice" } });

    bridge.deliver(handler, { event: "vorn-avatar-notice", id: 41, payload: null });
    bridge.deliver(handler, { event: "vorn-avatar-notice", id: 41, payload: "again" });
    expect(seen).toEqual([
      { event: "vorn-avatar-notice", id: 41, payload: null },
      { event: "vorn-avatar-notice", id: 41, payload: "again" },
    ]);

    // The handler is gone as soon as the cancel starts, before the shell has answered it.
    let answerUnlisten: (text: string) => void = () => {};
    bridge.respondWith(() => new Promise((resolve) => (answerUnlisten = resolve)));
    const cancelling = unlisten();
    bridge.deliver(handler, { event: "vorn-avatar-notice", id: 41, payload: "late" });
    expect(seen).toHaveLength(2);
    await Promise.resolve();
    answerUnlisten(ok(null));
    await cancelling;
    expect(bridge.requests[1]).toEqual({
      kind: "shell",
      module: "event",
      operation: "unlisten",
      args: { event: "vorn-avatar-notice", id: 41 },
    });
  });

  it("forgets the handler of a refused subscription", async () => {
    const bridge = loadBridge();
    bridge.respondWith(() => failure("not allowed"));
    const seen: unknown[] = [];
    await expect(bridge.shell.listen("vorn-avatar-notice", (event: unknown) => seen.push(event))).rejects.toBe(
      "not allowed",
    );
    bridge.deliver(bridge.requests[0]?.args.handler as number, { payload: 1 });
    expect(seen).toEqual([]);
  });

  it("keeps delivering after a handler throws and ignores unknown or malformed messages", () => {
    const bridge = loadBridge();
    const seen: unknown[] = [];
    const quietConsole = { error: () => {} };
    bridge.global.console = quietConsole;
    const id = bridge.shell.registerCallback((payload: unknown) => {
      seen.push(payload);
      throw new Error("page fault");
    });
    bridge.deliver(id, 1);
    bridge.deliver(id, 2);
    bridge.deliver(id + 1000, 3);
    bridge.global.__tavraShellReceive("not json");
    bridge.global.__tavraShellReceive(JSON.stringify([id, 4]));
    expect(seen).toEqual([1, 2]);
  });
});

describe("download and install progress channel", () => {
  it("hands progress to the page in index order whatever order it arrives in", async () => {
    const bridge = loadBridge();
    let finish: (text: string) => void = () => {};
    bridge.respondWith(() => new Promise((resolve) => (finish = resolve)));
    const seen: unknown[] = [];
    const installing = bridge.shell.downloadAndInstall(3, (message: unknown) => seen.push(message), 120000);
    await Promise.resolve();
    const request = bridge.requests[0];
    expect(request).toMatchObject({
      module: "updater",
      operation: "download_and_install",
      args: { rid: 3, timeout: 120000 },
    });
    const channel = request?.args.onEvent as number;

    bridge.deliver(channel, { index: 2, message: { kind: "progress", chunkLength: 20 } });
    bridge.deliver(channel, { index: 1, message: { kind: "progress", chunkLength: 10 } });
    expect(seen).toEqual([]);
    bridge.deliver(channel, { index: 0, message: { kind: "started", contentLength: 30 } });
    bridge.deliver(channel, { index: 1, message: { kind: "progress", chunkLength: 999 } });
    bridge.deliver(channel, { index: 3, message: { kind: "finished" } });
    expect(seen).toEqual([
      { kind: "started", contentLength: 30 },
      { kind: "progress", chunkLength: 10 },
      { kind: "progress", chunkLength: 20 },
      { kind: "finished" },
    ]);

    finish(ok(null));
    await installing;
    bridge.deliver(channel, { index: 4, message: { kind: "progress", chunkLength: 1 } });
    expect(seen).toHaveLength(4);
  });

  it("closes the channel when the installation fails", async () => {
    const bridge = loadBridge();
    bridge.respondWith(() => failure("signature"));
    const seen: unknown[] = [];
    await expect(bridge.shell.downloadAndInstall(3, (m: unknown) => seen.push(m), 1)).rejects.toBe("signature");
    bridge.deliver(bridge.requests[0]?.args.onEvent as number, { index: 0, message: { kind: "finished" } });
    expect(seen).toEqual([]);
  });
});
