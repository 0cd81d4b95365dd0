#pragma once

#include <string_view>

#include "commands/command_answer.hpp"
#include "quorvane_client/connection_state.hpp"

namespace tavra::commands {

// Runs a command of the main window: another window gets `refusal`; an unexpected fault (an
// exception) gets the command's `failure` text and goes no further.
template <class Run>
[[nodiscard]] CommandAnswer run_main_window_command(std::string_view window_label, std::string_view refusal,
                                                    std::string_view failure, Run&& run) noexcept {
    if (window_label != kMainWindow) return failure_answer(refusal);
    try {
        return run();
    } catch (...) {
        return failure_answer(failure);
    }
}

// Whether the authorization connection's status reads "connected" at this moment.
[[nodiscard]] inline bool is_connected(quorvane::QuorvaneConnectionState& state) {
    return quorvane::connection_status_snapshot(state).connection == quorvane::ConnectionWord::Connected;
}

// A main-window command that needs the authorization connection: while it is not connected the
// command answers `not_connected` and sends nothing.
template <class Run>
[[nodiscard]] CommandAnswer run_connected_main_window_command(quorvane::QuorvaneConnectionState& state,
                                                              std::string_view window_label,
                                                              std::string_view not_connected, std::string_view failure,
                                                              Run&& run) noexcept {
    return run_main_window_command(window_label, not_connected, failure, [&] {
        if (!is_connected(state)) return failure_answer(not_connected);
        return run();
    });
}

// The authorization connection's status as the page reads it.
[[nodiscard]] inline CommandAnswer connection_status_answer(quorvane::QuorvaneConnectionState& state) {
    return value_answer(quorvane::write_connection_status(quorvane::connection_status_snapshot(state)));
}

}  // namespace tavra::commands
