/*
 * The shell's own script, injected at document start into the top frame of each of its pages, in the
 * shell's script world: the only world that holds the message handler. The two worlds share the
 * document and nothing else; requests and answers cross it as events whose detail is JSON text,
 * which every world reads alike.
 *
 * The shell runs it as `(<this file>)(globalThis, "<window label>");`.
 */
/* exported installShellWorld */
function installShellWorld(global, windowLabel) {
  "use strict";
  var handlers = global.webkit && global.webkit.messageHandlers;
  var handler = handlers && handlers.tavra;
  var doc = global.document;
  if (!handler || !doc || global.top !== global) {
    return;
  }
  var postMessage = handler.postMessage.bind(handler);

  function post(message) {
    try {
      return Promise.resolve(postMessage(message));
    } catch (error) {
      return Promise.reject(error);
    }
  }

  function answer(id, text) {
    doc.dispatchEvent(
      new CustomEvent("tavra-transport-answer", { detail: JSON.stringify({ id: id, answer: text }) }),
    );
  }

  doc.addEventListener("tavra-transport-request", function (event) {
    var request;
    try {
      request = JSON.parse(event.detail);
    } catch {
      return;
    }
    if (request === null || typeof request !== "object" || !Number.isInteger(request.id) ||
        typeof request.message !== "string") {
      return;
    }
    // Cancelling tells the page's transport that the request was taken.
    event.preventDefault();
    // The shell's answer comes back as the message of the error the reply ends in: that way no
    // JavaScript value is made for it on the shell's side. Errors of the engine's own, or a
    // message the engine could not take, have other names and end the request unanswered.
    post(request.message).then(
      function () {
        answer(request.id, null);
      },
      function (error) {
        var answered = error !== null && typeof error === "object" && error.name === "Error" &&
          typeof error.message === "string";
        answer(request.id, answered ? error.message : null);
      },
    );
  });

  var DRAG_REGION = "[data-vorn-drag-region]";
  var NO_DRAG = "button, input, textarea, select, option, a[href], label, summary, [contenteditable], " +
    "[role=button], [role=menu], [role=menuitem], [data-vorn-no-drag]";

  doc.addEventListener("mousedown", function (event) {
    var target = event.target;
    if (event.button !== 0 || !target || typeof target.closest !== "function") {
      return;
    }
    if (!target.closest(DRAG_REGION) || target.closest(NO_DRAG)) {
      return;
    }
    // From here the window manager has the pointer: nothing of the page may start a selection or
    // an element drag under it.
    event.preventDefault();
    var operation = event.detail === 2 ? "toggle_maximize" : "start_dragging";
    post(JSON.stringify({ kind: "shell", module: "window", operation: operation, args: { label: windowLabel } }))
      .catch(function () {});
  }, true);
}
