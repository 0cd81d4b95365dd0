/*
 * Answers the page's request for the account inbox. The shared wrapper checks the window, then the
 * connection, and only then runs the fetch; a failed fetch and an exception both end in
 * kInboxFailure.
 */
#include "commands/inbox_command.hpp"

#include <utility>

#include "commands/connection_command.hpp"
#include "quorvane_client/inbox_exchange.hpp"

namespace tavra::commands {

CommandAnswer read_quorvane_inbox(quorvane::QuorvaneConnectionState& state, vault::CredentialStore& store,
                                  std::string_view window_label, const core::JsonArguments&) noexcept {
    return run_connected_main_window_command(state, window_label, kInboxNotConnected, kInboxFailure, [&] {
        auto inbox = quorvane::read_account_inbox(state, store);
        if (!inbox) return failure_answer(kInboxFailure);
        return value_answer(std::move(*inbox));
    });
}

}  // namespace tavra::commands
