// Test support: runs the real bridge script in a fresh global object over a recording transport.
import { readFileSync } from "node:fs";
import { createContext, runInContext } from "node:vm";

const BRIDGE_SOURCE = readFileSync(new URL("./shell-bridge.js", import.meta.url), "utf8");

export interface ShellRequest {
  kind: "command" | "shell";
  name?: string;
  module?: string;
  operation?: string;
  args: Record<string, unknown>;
}

export type Responder = (request: ShellRequest) => string | Promise<string>;

export interface LoadedBridge {
  global: Record<string, any>;
  shell: any;
  requests: ShellRequest[];
  // Answers the next requests with this function instead of {"ok":null}.
  respondWith(responder: Responder): void;
  // Delivers a message from the shell, as the shell's call of the receive function would.
  deliver(callback: number, payload: unknown): void;
}

export function loadBridge(options: { windowLabel?: string; withTransport?: boolean } = {}): LoadedBridge {
  const requests: ShellRequest[] = [];
  let responder: Responder = () => JSON.stringify({ ok: null });
  const global: Record<string, any> = { console };
  if (options.withTransport !== false) {
    global.__tavraTransport = {
      windowLabel: options.windowLabel ?? "main",
      post(message: string) {
        const request = JSON.parse(message) as ShellRequest;
        requests.push(request);
        return Promise.resolve().then(() => responder(request));
      },
    };
  }
  const context = createContext(global);
  runInContext(BRIDGE_SOURCE, context);
  return {
    global,
    shell: global.__tavraShell,
    requests,
    respondWith(next) {
      responder = next;
    },
    deliver(callback, payload) {
      global.__tavraShellReceive(JSON.stringify({ callback, payload }));
    },
  };
}

export const ok = (value: unknown) => JSON.stringify({ ok: value });
export const failure = (text: string) => JSON.stringify({ error: text });
