#include "shell/page_script.hpp"

#include "core/json_writer.hpp"

namespace tavra::shell {
namespace {

constexpr std::string_view kTransportHead = R"JS((function (global) {
  "use strict";
  var handlers = global.webkit && global.webkit.messageHandlers;
  var handler = handlers && handlers.tavra;
  if (!handler || global.__tavraTransport) {
    return;
  }
  var postMessage = handler.postMessage.bind(handler);
  Object.defineProperty(global, "__tavraTransport", {
    value: Object.freeze({
      windowLabel: )JS";

constexpr std::string_view kTransportTail = R"JS(,
      post: function (message) {
        return postMessage(message);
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

Result<std::string, PageScriptError> page_start_script(std::string_view window_label, std::string_view bridge_script) {
    // The label is the only value written into the script: it comes from the built-in window
    // definitions and is held to identifier characters, so it can only ever be a string literal.
    if (!is_valid_window_label(window_label)) return PageScriptError::invalid_label;
    std::string script(kTransportHead);
    core::append_json_string(script, window_label);
    script += kTransportTail;
    script += bridge_script;
    return script;
}

}  // namespace tavra::shell
