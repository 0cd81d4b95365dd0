#include "shell/page_script.hpp"

#include "core/json_writer.hpp"

namespace tavra::shell {
namespace {

// The two worlds share the document and nothing else; requests and answers cross it as events
// whose detail is JSON text, which every world reads alike.
constexpr std::string_view kShellWorldHead = R"JS((function (global) {
  "use strict";
  var handlers = global.webkit && global.webkit.messageHandlers;
  var handler = handlers && handlers.tavra;
  var doc = global.document;
  if (!handler || !doc || global.top !== global) {
    return;
  }
  var postMessage = handler.postMessage.bind(handler);
  var windowLabel = )JS";

constexpr std::string_view kShellWorldTail = R"JS(;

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
    } catch (error) {
      return;
    }
    if (request === null || typeof request !== "object" || !Number.isInteger(request.id) ||
        typeof request.message !== "string") {
      return;
    }
    // Cancelling tells the page's transport that the request was taken.
    event.preventDefault();
    post(request.message).then(
      function (text) {
        answer(request.id, typeof text === "string" ? text : null);
      },
      function () {
        answer(request.id, null);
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
})(globalThis);
)JS";

constexpr std::string_view kPageWorldHead = R"JS((function (global) {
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
    } catch (error) {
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
      windowLabel: )JS";

constexpr std::string_view kPageWorldTail = R"JS(,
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
})(globalThis);
)JS";

}  // namespace

bool is_valid_window_label(std::string_view label) noexcept {
    if (label.empty() || label.size() > 64) return false;
    for (char c : label) {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!plain) return false;
    }
    return true;
}

Result<PageStartScripts, PageScriptError> page_start_scripts(std::string_view window_label,
                                                             std::string_view bridge_script) {
    // The label is the only value written into the scripts: it comes from the built-in window
    // definitions and is held to identifier characters, so it can only ever be a string literal.
    if (!is_valid_window_label(window_label)) return PageScriptError::InvalidLabel;
    PageStartScripts scripts;
    scripts.shell_world = kShellWorldHead;
    core::append_json_string(scripts.shell_world, window_label);
    scripts.shell_world += kShellWorldTail;
    scripts.page_world = kPageWorldHead;
    core::append_json_string(scripts.page_world, window_label);
    scripts.page_world += kPageWorldTail;
    scripts.page_world += bridge_script;
    return scripts;
}

}  // namespace tavra::shell
