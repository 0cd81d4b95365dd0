/*
 * Answers the main window with the account's remote chat history, or with a fixed text when it
 * cannot be read.
 */
#include "commands/quorvane_history_command.hpp"

#include "commands/connection_command.hpp"
#include "quorvane_client/history_exchange.hpp"

namespace tavra::commands {

CommandAnswer read_quorvane_history(quorvane::QuorvaneConnectionState& state, vault::CredentialStore& store,
                                    std::string_view window_label, const core::JsonArguments&) noexcept {
    return run_main_window_command(window_label, kHistoryWindowRefusal, kHistoryFailure, [&] {
        // Checked before the read, so that a page without a connection is told to connect instead
        // of getting the general failure.
        if (!is_connected(state)) return failure_answer(kHistoryNotConnected);
        auto history = quorvane::read_remote_history(state, store);
        if (!history) return failure_answer(kHistoryFailure);
        return value_answer(std::move(*history));
    });
}

}  // namespace tavra::commands
