// Serves the built page on 127.0.0.1 and opens it in chromium, inside a mock shell (the real bridge
// script over tests/browser/mock-transport.js) or as an ordinary browser would.
//
// A test's page costs a renderer and a load of the bundle. The pages of a file share one browser
// context unless a test needs one of its own (a fake clock, a time zone, routes or anything else set
// on the context): its HTTP cache then holds the bundle, which the server marks as never changing,
// so chromium compiles it once and takes the compiled code from its cache for the later pages. Each
// shared page starts with its origin's stored data cleared and no other page of the context open.
import { createServer, type Server } from "node:http";
import { readFile } from "node:fs/promises";
import { fileURLToPath } from "node:url";
import { extname, join, normalize } from "node:path";
import type { AddressInfo } from "node:net";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, beforeEach } from "vitest";
import { launchChromium } from "../../scripts/chromium.mjs";

const WEB_DIR = fileURLToPath(new URL("../../", import.meta.url));
export const DIST_DIR = process.env.TAVRA_WEB_DIST ?? join(WEB_DIR, "dist");
const BRIDGE_PATH = join(WEB_DIR, "bridge/shell-bridge.js");
const MOCK_TRANSPORT_PATH = join(WEB_DIR, "tests/browser/mock-transport.js");

const CONTENT_TYPES: Record<string, string> = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".png": "image/png",
};

// A page with the built script but no root element.
const NO_ROOT_PAGE = `<!doctype html><html><head>
<script type="module" crossorigin src="/assets/index-B9ALSfUC.js"></script>
</head><body></body></html>`;

export const FAKE_CLOCK_START = new Date("2026-03-02T12:00:00Z");

export interface PageServer {
  origin: string;
  close(): Promise<void>;
}

export async function startPageServer(): Promise<PageServer> {
  const server: Server = createServer((request, response) => {
    const path = new URL(request.url ?? "/", "http://127.0.0.1").pathname;
    if (path === "/no-root.html") {
      response.writeHead(200, { "content-type": "text/html" }).end(NO_ROOT_PAGE);
      return;
    }
    const relative = normalize(path === "/" ? "/index.html" : path);
    readFile(join(DIST_DIR, relative))
      .then((body) => {
        // The assets' names carry their content's hash; the page that names them is asked anew.
        const caching = relative.startsWith("/assets/") ? "public, max-age=31536000, immutable" : "no-cache";
        response.writeHead(200, {
          "content-type": CONTENT_TYPES[extname(relative)] ?? "application/octet-stream",
          "cache-control": caching,
        });
        response.end(body);
      })
      .catch(() => response.writeHead(404).end());
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as AddressInfo;
  return {
    origin: `http://127.0.0.1:${port}`,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}

// A proactive notice as the service sends it: an open reminder with a snooze action; `fields` replace
// any of its own.
export function proactiveNotice(eventId: string, fields: Record<string, unknown> = {}) {
  return {
    contractVersion: 1,
    eventId,
    type: "reminder_due",
    title: "Pagar a conta",
    body: "Vence hoje",
    priority: "normal",
    createdAt: "2026-03-02T11:00:00Z",
    dueAt: null,
    expiresAt: null,
    source: "reminders",
    notificationPrivacy: "safe_summary",
    status: "open",
    availableActions: [{ actionId: "act_s", kind: "snooze", label: "Adiar", riskLevel: "low", requiresConfirmation: false, expiresAt: "" }],
    ...fields,
  };
}

export interface ScriptedAnswer {
  ok?: unknown;
  error?: string;
  delayMs?: number;
}

export interface PageOptions {
  // null: an ordinary browser, no shell at all.
  windowLabel: string | null;
  // A list answers one call per entry, in order; its last entry answers every further call.
  answers?: Record<string, ScriptedAnswer | ScriptedAnswer[]>;
  fakeClock?: boolean;
  path?: string;
  viewport?: { width: number; height: number };
  // The zone the page's times are shown in; the machine's own when unset.
  timezoneId?: string;
  // A browser context of the page's own, for a test that sets something on it (routes, say). A fake
  // clock or a time zone always gets one.
  ownContext?: boolean;
}

export interface ShellRequest {
  kind: string;
  name?: string;
  module?: string;
  operation?: string;
  args: Record<string, unknown>;
}

export interface OpenedPage {
  page: Page;
  errors: string[];
  calls(): Promise<ShellRequest[]>;
  // Both resolve once the page has handled what they sent and shown what it changed.
  emit(event: string, payload: unknown): Promise<void>;
  progress(index: number, message: unknown): Promise<void>;
  // Resolves once the page has gone quiet: what it had queued has run, rendered and sent its
  // calls. A check that something does not happen comes after this, not after a pause.
  settle(): Promise<void>;
}

// Runs in the page. The view renders on posted-message tasks, which run in the order they were
// posted: a round trip through a channel of our own comes after every render queued before it.
// Two rounds in a row without a change to the document or a new shell call mean nothing is left.
async function settleInPage(): Promise<void> {
  let changed: boolean;
  const observer = new MutationObserver(() => {
    changed = true;
  });
  observer.observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
  const callCount = () => (globalThis as { __mockShell?: { calls: unknown[] } }).__mockShell?.calls.length ?? 0;
  for (let quietRounds = 0; quietRounds < 2; ) {
    changed = false;
    const callsBefore = callCount();
    await new Promise<void>((resolve) => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => {
        channel.port1.close();
        resolve();
      };
      channel.port2.postMessage(null);
    });
    quietRounds = changed || callCount() !== callsBefore ? 0 : quietRounds + 1;
  }
  observer.disconnect();
}

const DEFAULT_VIEWPORT = { width: 430, height: 680 };
// A step's own limit is a guard against a page that hangs, as the test's is: a busy machine takes
// many times an idle one's time (a 10 MiB file handed to the picker took over 30 s).
const STEP_TIMEOUT_MS = 90_000;

const sharedContexts = new WeakSet<BrowserContext>();

async function newSharedContext(browser: Browser): Promise<BrowserContext> {
  const context = await browser.newContext({ viewport: DEFAULT_VIEWPORT });
  context.setDefaultTimeout(STEP_TIMEOUT_MS);
  sharedContexts.add(context);
  return context;
}

async function newOwnContext(browser: Browser, options: PageOptions): Promise<BrowserContext> {
  const context = await browser.newContext({
    viewport: options.viewport ?? DEFAULT_VIEWPORT,
    ...(options.timezoneId === undefined ? {} : { timezoneId: options.timezoneId }),
  });
  context.setDefaultTimeout(STEP_TIMEOUT_MS);
  if (options.fakeClock) {
    // The page's time stands still from its first script on; the test moves it with page.clock.
    // Set on the context before the page exists: a clock installed in a live page runs from the
    // install on, and pausing it at its start afterwards would be a step into its past.
    await context.clock.install({ time: FAKE_CLOCK_START });
    await context.clock.pauseAt(FAKE_CLOCK_START);
  }
  return context;
}

// The shared context's page for a test, with nothing left of the tests before it: what they stored
// for the server's origin is cleared before the page loads.
async function newSharedPage(context: BrowserContext, server: PageServer, options: PageOptions): Promise<Page> {
  const page = await context.newPage();
  const devtools = await context.newCDPSession(page);
  await devtools.send("Storage.clearDataForOrigin", { origin: server.origin, storageTypes: "all" });
  await devtools.detach();
  if (options.viewport !== undefined) {
    await page.setViewportSize(options.viewport);
  }
  return page;
}

function needsOwnContext(options: PageOptions): boolean {
  return options.ownContext === true || options.fakeClock === true || options.timezoneId !== undefined;
}

// Closes a test's page: its context too, unless the file's pages share it.
export async function closePage(page: Page): Promise<void> {
  const context = page.context();
  await (sharedContexts.has(context) ? page.close() : context.close());
}

// shared: the context a page may take, unless it needs one of its own.
export async function openPage(
  browser: Browser,
  server: PageServer,
  options: PageOptions,
  shared?: BrowserContext,
): Promise<OpenedPage> {
  const page =
    shared === undefined || needsOwnContext(options)
      ? await (await newOwnContext(browser, options)).newPage()
      : await newSharedPage(shared, server, options);
  const errors: string[] = [];
  page.on("pageerror", (error) => errors.push(error.message));
  if (options.windowLabel !== null) {
    await page.addInitScript((config) => {
      (globalThis as Record<string, unknown>).__mockShellConfig = config;
    }, { windowLabel: options.windowLabel, answers: options.answers ?? {} });
    await page.addInitScript({ path: MOCK_TRANSPORT_PATH });
  }
  // The bridge goes into every page, as the shell injects it; without a transport it stays inert.
  await page.addInitScript({ path: BRIDGE_PATH });
  await page.goto(`${server.origin}${options.path ?? "/"}`);
  const settle = () => page.evaluate(settleInPage);
  return {
    page,
    errors,
    calls: () => page.evaluate(() => (globalThis as any).__mockShell?.calls ?? []),
    emit: async (event, payload) => {
      await page.evaluate(([e, p]) => (globalThis as any).__mockShell.emit(e, p), [event, payload] as const);
      await settle();
    },
    progress: async (index, message) => {
      await page.evaluate(([i, m]) => (globalThis as any).__mockShell.progress(i, m), [index, message] as const);
      await settle();
    },
    settle,
  };
}

export interface PageSession {
  open(options: PageOptions): Promise<OpenedPage>;
  readonly origin: string;
}

// One chromium, its shared context and one page server for the tests of a file: started before
// them, closed after them. A test's first page goes into the shared context; any further page of the
// same test gets a context of its own, so that two pages of one test share nothing, as before.
export function pageSession(): PageSession {
  let browser: Browser | undefined;
  let server: PageServer | undefined;
  let shared: BrowserContext | undefined;
  let sharedTaken = false;
  beforeAll(async () => {
    [browser, server] = await Promise.all([launchChromium(), startPageServer()]);
    shared = await newSharedContext(browser);
  });
  // A page a failed test left open goes before the next test starts.
  beforeEach(async () => {
    await Promise.all(shared!.pages().map((page) => page.close()));
    sharedTaken = false;
  });
  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });
  return {
    open: (options) => {
      const available = sharedTaken ? undefined : shared;
      sharedTaken ||= !needsOwnContext(options);
      return openPage(browser!, server!, options, available);
    },
    get origin() {
      return server!.origin;
    },
  };
}
