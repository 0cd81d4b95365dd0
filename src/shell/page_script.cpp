#include "shell/page_script.hpp"

#include "app/embedded_assets.hpp"
#include "core/json_writer.hpp"

namespace tavra::shell {
namespace {

// Each start script is the source of one function of (global, windowLabel), run where it is injected.
void append_start_call(std::string& script, std::string_view function_source, std::string_view window_label) {
    script += '(';
    script += function_source;
    script += ")(globalThis, ";
    core::append_json_string(script, window_label);
    script += ");\n";
}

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
    append_start_call(scripts.shell_world, app::shell_world_script(), window_label);
    append_start_call(scripts.page_world, app::page_transport_script(), window_label);
    scripts.page_world += bridge_script;
    return scripts;
}

}  // namespace tavra::shell
