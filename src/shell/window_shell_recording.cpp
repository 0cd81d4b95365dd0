/*
 * Keeps each window as a record in a map and answers the shell's calls from it at once. Most
 * operations run in the same order: log the call, return the failure picked in failing, then look
 * up the window and read or change its record. A forced failure therefore still shows in calls but
 * leaves the records as they were.
 */
#include "shell/window_shell_recording.hpp"

#include <cmath>

namespace tavra::shell {

// Empty parts are left out together with their space, so a call without a label is logged as its
// bare name.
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
    // Without a monitor the scale is 1.0. Sizes round to the nearest pixel, halves away from zero:
    // a width of 333 at scale 1.5 is 499.5 and becomes 500.
    const double scale = monitor ? monitor->scale_factor : 1.0;
    Window window;
    window.outer_size = {static_cast<std::uint32_t>(std::lround(definition.inner_size.width * scale)),
                         static_cast<std::uint32_t>(std::lround(definition.inner_size.height * scale))};
    // A label already in the map gets a fresh record, which loses its flags and position.
    windows.insert_or_assign(definition.label, window);
}

bool RecordingWindowShell::has_window(std::string_view label) { return windows.contains(label); }

Result<void, ShellError> RecordingWindowShell::request(std::string_view label, WindowRequest request) {
    // Both tables are indexed by the request's numeric value, so their order must match the
    // enumerators of WindowRequest, counted from 0.
    static constexpr std::string_view kNames[] = {"unminimize", "show", "hide", "focus"};
    static constexpr Operation kOperations[] = {Operation::Unminimize, Operation::Show, Operation::Hide,
                                                Operation::Focus};
    const auto index = static_cast<std::size_t>(request);
    log(kNames[index], label);
    if (fails(kOperations[index])) return ShellError::EventLoopGone;
    const auto found = windows.find(label);
    if (found == windows.end()) return ShellError::NoSuchWindow;
    Window& window = found->second;
    switch (request) {
        case WindowRequest::Unminimize: window.minimized = false; break;
        case WindowRequest::Show: window.visible = true; break;
        // Hiding also takes the focus, and a later Show does not give it back.
        case WindowRequest::Hide:
            window.visible = false;
            window.focused = false;
            break;
        // Focus on a hidden or minimized window changes nothing yet still succeeds. After
        // add_window, Focus alone leaves focused false; Show and then Focus sets it.
        case WindowRequest::Focus:
            if (window.visible && !window.minimized) window.focused = true;
            break;
    }
    return {};
}

Result<bool, ShellError> RecordingWindowShell::is_visible(std::string_view label) {
    log("is_visible", label);
    if (fails(Operation::IsVisible)) return ShellError::RequestDropped;
    const auto found = windows.find(label);
    if (found == windows.end()) return ShellError::NoSuchWindow;
    return found->second.visible;
}

Result<bool, ShellError> RecordingWindowShell::wait_until_active(std::string_view label) {
    log("wait_until_active", label);
    if (fails(Operation::WaitUntilActive)) return ShellError::RequestDropped;
    const auto found = windows.find(label);
    if (found == windows.end()) return ShellError::NoSuchWindow;
    return found->second.focused;
}

Result<void, ShellError> RecordingWindowShell::emit_to(std::string_view label, std::string_view event,
                                                       std::string payload_json) {
    log("emit_to", label, event);
    if (fails(Operation::EmitTo)) return ShellError::EventLoopGone;
    if (!windows.contains(label)) return ShellError::NoSuchWindow;
    // Reached only when the window exists and no failure was forced, so emitted holds the
    // deliveries and calls the attempts, which carry no payload.
    emitted.emplace_back(label, event, std::move(payload_json));
    return {};
}

Result<void, ShellError> RecordingWindowShell::request_exit(std::int32_t code) {
    // The code takes the label's place in the entry.
    log("exit", std::to_string(code));
    return {};
}

Result<void, ShellError> RecordingWindowShell::build_window(const app::WindowDefinition& definition) {
    log("build_window", definition.label);
    if (fails(Operation::BuildWindow)) return ShellError::WindowNotBuilt;
    // Tested before add_window, which would otherwise overwrite the existing window's record.
    if (windows.contains(definition.label)) return ShellError::WindowExists;
    add_window(definition);
    return {};
}

Result<std::optional<Monitor>, ShellError> RecordingWindowShell::primary_monitor() {
    log("primary_monitor", {});
    if (fails(Operation::PrimaryMonitor)) return ShellError::MonitorQueryFailed;
    return monitor;
}

Result<PhysicalSize, ShellError> RecordingWindowShell::outer_size(std::string_view label) {
    log("outer_size", label);
    // A forced failure gives the same error as a missing label, so only calls and windows tell the
    // two apart.
    if (fails(Operation::OuterSize)) return ShellError::NoSuchWindow;
    const auto found = windows.find(label);
    if (found == windows.end()) return ShellError::NoSuchWindow;
    return found->second.outer_size;
}

Result<void, ShellError> RecordingWindowShell::set_position(std::string_view label, PhysicalPosition position) {
    log("set_position", label, std::to_string(position.x) + "," + std::to_string(position.y));
    if (fails(Operation::SetPosition)) return ShellError::NoSuchWindow;
    const auto found = windows.find(label);
    if (found == windows.end()) return ShellError::NoSuchWindow;
    found->second.position = position;
    return {};
}

}  // namespace tavra::shell
