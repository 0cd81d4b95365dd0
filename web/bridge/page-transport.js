/*
 * The page's transport, injected at document start into the top frame of each of the shell's pages,
 * in the page's own world, right before the bridge script (shell-bridge.js): it defines
 * `__tavraTransport`, the window's label and a post function whose requests the shell's own script
 * (shell-world.js) relays to the message handler across the shared document.
 *
 * The shell runs it as `(<this file>)(globalThis, "<window label>");`.
 */
/* exported installPageTransport */
function installPageTransport(global, windowLabel) {
  "use strict";
  var doc = global.document;
  if (!doc || global.__tavraTransport) {
    return;
  }
  var pending = new Map();
  var nextId = 1;

  doc.addEventListener("tavra-transport-answer", function (event) {
    var answer;
    try {
      answer = JSON.parse(event.detail);
    } catch {
      return;
    }
    var waiting = answer !== null && typeof answer === "object" ? pending.get(answer.id) : undefined;
    if (!waiting) {
      return;
    }
    pending.delete(answer.id);
    if (typeof answer.answer === "string") {
      waiting.resolve(answer.answer);
    } else {
      waiting.reject(new Error("the shell did not answer"));
    }
  });

  Object.defineProperty(global, "__tavraTransport", {
    value: Object.freeze({
      windowLabel: windowLabel,
      post: function (message) {
        return new Promise(function (resolve, reject) {
          var id = nextId;
          nextId += 1;
          pending.set(id, { resolve: resolve, reject: reject });
          var request = new CustomEvent("tavra-transport-request", {
            cancelable: true,
            detail: JSON.stringify({ id: id, message: String(message) }),
          });
          if (doc.dispatchEvent(request)) {
            pending.delete(id);
            reject(new Error("no shell took the request"));
          }
        });
      },
    }),
  });
}
