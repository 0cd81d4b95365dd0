#include "shell/window_shell_recording.hpp"

#include <cmath>

namespace tavra::shell {

void RecordingWindowShell::log(std::string_view call, std::string_view label, std::string_view detail) {
    std::string entry(call);
    if (!label.empty()) {
        entry += ' ';
        entry += label;
    }
    if (!detail.empty()) {
        entry += ' ';
        entry += detail;
    }
    calls.push_back(std::move(entry));
}

void RecordingWindowShell::add_window(const app::WindowDefinition& definition) {
    const double scale = monitor ? monitor->scale_factor : 1.0;
    Window window;
    window.outer_size = {static_cast<std::uint32_t>(std::lround(definition.inner_size.width * scale)),
                         static_cast<std::uint32_t>(std::lround(definition.inner_size.height * scale))};
    windows.insert_or_assign(definition.label, window);
}

bool RecordingWindowShell::has_window(std::string_view label) { return windows.contains(label); }

std::optional<ShellError> RecordingWindowShell::request(std::string_view label, WindowRequest request) {
    static constexpr std::string_view kNames[] = {"unminimize", "show", "hide", "focus"};
    static constexpr Operation kOperations[] = {Operation::unminimize, Operation::show, Operation::hide,
                                                Operation::focus};
    const auto index = static_cast<std::size_t>(request);
    log(kNames[index], label);
    if (fails(kOperations[index])) return ShellError::event_loop_gone;
    const auto found = windows.find(label);
    if (found == windows.end()) return ShellError::no_such_window;
    Window& window = found->second;
    switch (request) {
        case WindowRequest::unminimize: window.minimized = false; break;
        case WindowRequest::show: window.visible = true; break;
        case WindowRequest::hide:
            window.visible = false;
            window.focused = false;
            break;
        case WindowRequest::focus:
            if (window.visible && !window.minimized) window.focused = true;
            break;
    }
    return std::nullopt;
}

Result<bool, ShellError> RecordingWindowShell::is_visible(std::string_view label) {
    log("is_visible", label);
    if (fails(Operation::is_visible)) return ShellError::request_dropped;
    const auto found = windows.find(label);
    if (found == windows.end()) return ShellError::no_such_window;
    return found->second.visible;
}

Result<bool, ShellError> RecordingWindowShell::wait_until_active(std::string_view label) {
    log("wait_until_active", label);
    if (fails(Operation::wait_until_active)) return ShellError::request_dropped;
    const auto found = windows.find(label);
    if (found == windows.end()) return ShellError::no_such_window;
    return found->second.focused;
}

std::optional<ShellError> RecordingWindowShell::emit_to(std::string_view label, std::string_view event,
                                                        std::string payload_json) {
    log("emit_to", label, event);
    if (fails(Operation::emit_to)) return ShellError::event_loop_gone;
    if (!windows.contains(label)) return ShellError::no_such_window;
    emitted.emplace_back(label, event, std::move(payload_json));
    return std::nullopt;
}

std::optional<ShellError> RecordingWindowShell::request_exit(std::int32_t code) {
    log("exit", std::to_string(code));
    return std::nullopt;
}

std::optional<ShellError> RecordingWindowShell::build_window(const app::WindowDefinition& definition) {
    log("build_window", definition.label);
    if (fails(Operation::build_window)) return ShellError::window_not_built;
    if (windows.contains(definition.label)) return ShellError::window_exists;
    add_window(definition);
    return std::nullopt;
}

Result<std::optional<Monitor>, ShellError> RecordingWindowShell::primary_monitor() {
    log("primary_monitor", {});
    if (fails(Operation::primary_monitor)) return ShellError::monitor_query_failed;
    return monitor;
}

Result<PhysicalSize, ShellError> RecordingWindowShell::outer_size(std::string_view label) {
    log("outer_size", label);
    if (fails(Operation::outer_size)) return ShellError::no_such_window;
    const auto found = windows.find(label);
    if (found == windows.end()) return ShellError::no_such_window;
    return found->second.outer_size;
}

std::optional<ShellError> RecordingWindowShell::set_position(std::string_view label, PhysicalPosition position) {
    log("set_position", label, std::to_string(position.x) + "," + std::to_string(position.y));
    if (fails(Operation::set_position)) return ShellError::no_such_window;
    const auto found = windows.find(label);
    if (found == windows.end()) return ShellError::no_such_window;
    found->second.position = position;
    return std::nullopt;
}

}  // namespace tavra::shell
