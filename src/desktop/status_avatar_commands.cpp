/*
 * Answers status reads and avatar signals while the caller waits, each command tied to the one
 * window label it accepts. Status reads turn a snapshot into JSON; avatar signals leave as events
 * for the avatar window, and the avatar's own command brings the main window forward. The three
 * commands that use the shell are noexcept, so the work they do there runs inside a try block.
 */
#include "desktop/status_avatar_commands.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "commands/command_arguments.hpp"
#include "core/json_arguments.hpp"
#include "core/json_writer.hpp"
#include "desktop/main_window.hpp"
#include "desktop/visual_state_arguments.hpp"

namespace tavra::desktop {
namespace {

using commands::CommandAnswer;
using commands::failure_answer;
using commands::value_answer;

// Matched exactly, case included: "Ready" is refused although "ready" is accepted.
constexpr std::array<std::string_view, 5> kVisualStates{"ready", "thinking", "listening", "attention", "error"};

// A page that does not exist or does not listen yet misses the event; only a failure of the
// hand-over itself is one.
CommandAnswer emit_to_avatar(shell::WindowShell& shell, std::string_view event, std::string payload_json) {
    const auto emitted = shell.emit_to(kAvatarWindow, event, std::move(payload_json));
    if (!emitted.ok() && emitted.error() != shell::ShellError::NoSuchWindow) return failure_answer(kAvatarUnavailable);
    return value_answer("null");
}

// The read comes in as a callable so that it runs after the label has passed; a refused window
// causes no snapshot to be taken.
template <class Read>
CommandAnswer status_answer(std::string_view window_label, std::string_view refusal, Read&& read) {
    if (window_label != commands::kMainWindow) return failure_answer(refusal);
    return value_answer(read());
}

}  // namespace

CommandAnswer secure_vault_status(vault::SecureVaultState& state, std::string_view window_label) {
    return status_answer(window_label, kVaultStatusWindowRefusal,
                         [&] { return vault::write_vault_status(vault::read_secure_vault_status(state)); });
}

CommandAnswer pairing_transport_status(pairing::PairingTransportState& state, std::string_view window_label) {
    return status_answer(window_label, kPairingStatusWindowRefusal,
                         [&] { return pairing::write_pairing_status(pairing::pairing_snapshot(state)); });
}

CommandAnswer quorvane_connection_status(quorvane::QuorvaneConnectionState& state, std::string_view window_label) {
    return status_answer(window_label, kConnectionStatusWindowRefusal, [&] {
        return quorvane::write_connection_status(quorvane::connection_status_snapshot(state));
    });
}

CommandAnswer notify_avatar_notice(shell::WindowShell& shell, std::string_view window_label) noexcept {
    if (window_label != commands::kMainWindow) return failure_answer(kAvatarNoticeWindowRefusal);
    try {
        // The payload is the JSON text null, since the event's arrival is the whole message.
        return emit_to_avatar(shell, kAvatarNoticeEvent, "null");
    } catch (...) {
        // An exception gets the same answer as a failed hand-over; letting it leave a noexcept
        // function would end the process.
        return failure_answer(kAvatarUnavailable);
    }
}

CommandAnswer set_avatar_visual_state(shell::WindowShell& shell, std::string_view window_label,
                                      const core::JsonArguments& page_arguments) noexcept {
    try {
        // Arguments are read before the window is checked, so a call with unreadable arguments
        // from the wrong window gets the argument error and not the window refusal. The state's
        // value is compared last, after both.
        const auto arguments = core::read_arguments<VisualStateArguments>(page_arguments);
        if (!arguments) return commands::invalid_arguments_answer("set_avatar_visual_state", arguments.error());
        if (window_label != commands::kMainWindow) return failure_answer(kAvatarStateWindowRefusal);
        if (std::find(kVisualStates.begin(), kVisualStates.end(), arguments->state) == kVisualStates.end()) {
            return failure_answer(kAvatarStateInvalid);
        }
        // The event carries JSON, so the state is written as a quoted string: thinking goes out as
        // "thinking", quotes included.
        std::string payload;
        core::append_json_string(payload, arguments->state);
        return emit_to_avatar(shell, kAvatarVisualStateEvent, std::move(payload));
    } catch (...) {
        return failure_answer(kAvatarUnavailable);
    }
}

CommandAnswer open_main_from_avatar(shell::WindowShell& shell, std::string_view window_label) noexcept {
    if (window_label != kAvatarWindow) return failure_answer(kOpenMainWindowRefusal);
    try {
        show_main_window(shell);
    } catch (...) {
        // Every step of bringing the window forward may fail without changing the answer.
    }
    return value_answer("null");
}

}  // namespace tavra::desktop
