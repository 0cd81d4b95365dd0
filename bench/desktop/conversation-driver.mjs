// Drives one running copy of the program through its WebDriver server, as a person would: connects
// the account (the simulator approves the login at once), fills the conversation to MESSAGES entries
// by sending, then measures it at rest and while typing and sending, and its memory at rest before and
// after the conversation is cleared. Prints "name value..." lines.
// With BARRIER (a folder) and COPY (its name among the copies of one bench), it waits after filling and
// before the memory at rest until the bench lets all copies on at once (see together below).
//   node conversation-driver.mjs DRIVER_PORT ENGINE_PID MESSAGES IDLE_SECONDS REST_MINUTES CLEARED_MINUTES
//        [BARRIER COPY]
import { existsSync, readFileSync, writeFileSync } from "node:fs";

const [driverPort, enginePid, messages, idleSeconds, restMinutes, clearedMinutes] = process.argv
  .slice(2, 8)
  .map(Number);
const [barrier, copy] = process.argv.slice(8);
const base = `http://127.0.0.1:${driverPort}`;
const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";
const ENTER = "\ue007";

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// Notes that this copy has come to `moment` and waits until the bench says all have: a copy still
// filling its conversation keeps a core busy, and copies measured apart do not compare. The folder
// goes when the bench ends, and with it the wait.
async function together(moment) {
  if (!barrier) return;
  writeFileSync(`${barrier}/${copy}.${moment}`, "");
  while (!existsSync(`${barrier}/${moment}.go`)) {
    if (!existsSync(barrier)) throw new Error(`the bench ended before ${moment}`);
    await pause(200);
  }
}
async function call(method, path, body) {
  const response = await fetch(base + path, {
    method,
    headers: { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const answer = await response.json();
  if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(answer.value)}`);
  return answer.value;
}
// Asks again until `condition` gives something other than false, null or undefined; a command the
// page is not ready for counts as not yet.
async function until(what, condition, seconds = 120) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    try {
      const value = await condition();
      if (value !== false && value !== null && value !== undefined) return value;
    } catch (error) {
      if (Date.now() > end) throw error;
    }
    if (Date.now() > end) throw new Error(`gave up waiting for ${what}`);
    await pause(100);
  }
}

for (;;) {
  try {
    if ((await call("GET", "/status")).ready) break;
  } catch {
    // not listening yet
  }
  await pause(100);
}
const session = await until("a session", () => call("POST", "/session", { capabilities: { alwaysMatch: {} } }));
const sid = `/session/${session.sessionId}`;
const run = (script, args = []) => call("POST", `${sid}/execute/sync`, { script, args });
const useWindow = (handle) => call("POST", `${sid}/window`, { handle });

// Both windows, each known by its view.
const windows = await until("both windows", async () => {
  const found = {};
  for (const handle of await call("GET", `${sid}/window/handles`)) {
    await useWindow(handle);
    const view = await run(
      "return document.querySelector('main.vorn-shell') ? 'main' : document.querySelector('main.vorn-avatar-float') ? 'avatar' : null;",
    );
    if (view) found[view] = handle;
  }
  return found.main && found.avatar ? found : null;
});
await useWindow(windows.main);

// The login card's button, then the vault dialog's; the simulator approves at once.
const buttonNamed = (name) =>
  run(
    "return [...document.querySelectorAll('button')].find((b) => !b.disabled && (b.getAttribute('aria-label') ?? b.textContent).trim() === arguments[0]) ?? null;",
    [name],
  );
await until("the vault dialog", async () => {
  if (await buttonNamed("Continuar e conectar")) return true;
  const login = await run("return document.querySelector('section.vorn-connection-summary button');");
  if (login) await call("POST", `${sid}/element/${login[ELEMENT]}/click`, {});
  return false;
});
await call("POST", `${sid}/element/${(await buttonNamed("Continuar e conectar"))[ELEMENT]}/click`, {});
await until("the conversation", async () =>
  (await run("return document.querySelector('section.vorn-conversation')?.getAttribute('aria-label');")) ===
  "Conversa com o Tavra Bot",
);

const entries = () => run("return document.querySelectorAll('.vorn-messages > article').length;");
// Sends as the composer's Enter does, without typing each character: filling is not measured.
async function sendQuickly(text) {
  await run(
    `const area = document.querySelector('#vorn-message');
     Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(area, arguments[0]);
     area.dispatchEvent(new Event('input', { bubbles: true }));
     area.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));`,
    [text],
  );
  await until(`the reply to ${text}`, () =>
    run(
      "const last = [...document.querySelectorAll('.vorn-messages > article.vorn-message--vorn .vorn-message__content > p')].at(-1); return last?.textContent === arguments[0];",
      [`Recebi: ${text}`],
    ),
  );
}
const fillStart = Date.now();
for (let i = 1; (await entries()) < messages; ++i) await sendQuickly(`mensagem ${i}`);
console.log(`entries ${await entries()}`);
console.log(`fill_seconds ${((Date.now() - fillStart) / 1000).toFixed(0)}`);

const ticks = () => {
  const fields = readFileSync(`/proc/${enginePid}/stat`, "utf8").split(") ")[1].split(" ");
  return Number(fields[11]) + Number(fields[12]);
};
const pssMiB = () => Number(/^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${enginePid}/smaps_rollup`, "utf8"))[1]) / 1024;

// At rest: the engine's processor time while nobody touches the window.
await together("measure");
await pause(3000);
const ticksBefore = ticks();
const idleStart = Date.now();
await pause(idleSeconds * 1000);
const clockTicks = 100;
console.log(
  `idle_cpu_percent ${(((ticks() - ticksBefore) / clockTicks / ((Date.now() - idleStart) / 1000)) * 100).toFixed(1)}`,
);

// The avatar window counts its frames' longest gap from now on.
await useWindow(windows.avatar);
await run(`window.__longestGap = 0; let last = performance.now();
  const frame = (now) => { window.__longestGap = Math.max(window.__longestGap, now - last); last = now; requestAnimationFrame(frame); };
  requestAnimationFrame(frame);`);
await useWindow(windows.main);

// Each keystroke and Enter notes when it came; a frame after what it changed is shown counts as shown
// (the task queued from the next animation frame runs after that frame is drawn).
await run(`const times = (window.__times = { keys: [], own: [], reply: [] });
  const shown = (list, t0) => requestAnimationFrame(() => setTimeout(() => list.push(performance.now() - t0)));
  const lastText = (role) => [...document.querySelectorAll('.vorn-messages > article.vorn-message--' + role + ' .vorn-message__content > p')].at(-1)?.textContent;
  document.querySelector('#vorn-message').addEventListener('keydown', (event) => {
    const t0 = performance.now();
    if (event.key !== 'Enter') {
      shown(times.keys, t0);
      return;
    }
    const text = event.target.value;
    let own = false;
    const watch = new MutationObserver(() => {
      if (!own && lastText('user') === text) { own = true; shown(times.own, t0); }
      if (lastText('vorn') === 'Recebi: ' + text) { watch.disconnect(); shown(times.reply, t0); }
    });
    watch.observe(document.querySelector('.vorn-messages'), { childList: true, subtree: true, characterData: true });
  }, true);`);
const composer = (await run("return document.querySelector('#vorn-message');"))[ELEMENT];
const type = (text) => call("POST", `${sid}/element/${composer}/value`, { text });
const sends = 5;
for (let i = 1; i <= sends; ++i) {
  await type(`medida ${i}`);
  await type(ENTER);
  await until(`the measured reply ${i}`, () => run("return window.__times.reply.length === arguments[0];", [i]));
}
const times = await run("return window.__times;");
const spread = (list) => {
  const sorted = [...list].sort((a, b) => a - b);
  return `${sorted[0].toFixed(0)} ${sorted[Math.floor(sorted.length / 2)].toFixed(0)} ${sorted.at(-1).toFixed(0)}`;
};
console.log(`keystroke_to_frame_ms ${spread(times.keys)}`);
console.log(`enter_to_own_ms ${spread(times.own)}`);
console.log(`enter_to_reply_ms ${spread(times.reply)}`);
await useWindow(windows.avatar);
console.log(`avatar_longest_stall_ms ${(await run("return window.__longestGap;")).toFixed(0)}`);
await run("window.requestAnimationFrame = () => 0;");
await useWindow(windows.main);

// Memory at rest, then with the conversation cleared. The engine's PSS swings as it collects its
// garbage: sampled every ten seconds, so that a minute holds several samples to take the median of.
await together("rest");
const samples = Math.max(1, Math.round(restMinutes * 6));
const restStart = Date.now();
for (let i = 0; i <= samples; ++i) {
  await pause(Math.max(0, restStart + (i * restMinutes * 60_000) / samples - Date.now()));
  console.log(`pss_mib ${((Date.now() - restStart) / 60_000).toFixed(2)} ${pssMiB().toFixed(1)}`);
}

// Cleared as a person does it: the main menu, the local history, its clear button, back to the
// conversation. A later history read may bring up to 100 messages of the service back, so the clear
// counts as done once the history's count line falls, not once a single entry is left.
const click = async (element) => call("POST", `${sid}/element/${element[ELEMENT]}/click`, {});
const menuItemStarting = (text) =>
  run(
    "return [...document.querySelectorAll('.vorn-overflow-menu__panel [role=menuitem]')].find((b) => b.textContent.trim().startsWith(arguments[0])) ?? null;",
    [text],
  );
const countLine = () =>
  run(
    "const line = document.querySelector('section.vorn-history .vorn-history__line')?.textContent; return line === undefined ? null : Number.parseInt(line, 10);",
  );
await click(await until("the main menu", () => buttonNamed("Abrir mais opções")));
await click(await until("the local history item", () => menuItemStarting("Histórico local")));
const countBefore = await until("the local history", countLine);
await click(await until("the clear button", () => buttonNamed("Limpar histórico local")));
await until("the conversation cleared", async () => {
  const count = await countLine();
  return count !== null && count < countBefore;
});
console.log(`cleared_from ${countBefore} to ${await countLine()}`);
await click(await until("the way back", () => buttonNamed("Voltar à conversa")));
await until("the conversation again", () => run("return document.querySelector('section.vorn-conversation') !== null;"));
const clearedStart = Date.now();
const clearedSamples = 8;
for (let i = 0; i <= clearedSamples; ++i) {
  await pause(Math.max(0, clearedStart + (i * clearedMinutes * 60_000) / clearedSamples - Date.now()));
  console.log(`pss_cleared_mib ${((Date.now() - clearedStart) / 60_000).toFixed(1)} ${pssMiB().toFixed(1)}`);
}
console.log(`entries_after_clear ${await entries()}`);
await call("DELETE", sid);
