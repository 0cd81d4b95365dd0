/*
 * Hands run_main_window_command the window label, a refusal text, a failure text and the work
 * itself: a lambda that reads the timeline and writes it out. When no timeline comes back, the
 * answer is the failure text.
 */
#include "commands/unified_history_command.hpp"

#include "commands/connection_command.hpp"
#include "pairing_client/unified_history_exchange.hpp"

namespace tavra::commands {

CommandAnswer read_unified_history(pairing::PairingTransportState& state, vault::CredentialStore& store,
                                   std::string_view window_label) noexcept {
    return run_main_window_command(window_label, kUnifiedHistoryWindowRefusal, kUnifiedHistoryFailure, [&] {
        const auto timeline = pairing::read_unified_timeline(state, store);
        if (!timeline) return failure_answer(kUnifiedHistoryFailure);
        return value_answer(pairing::write_context_timeline(*timeline));
    });
}

}  // namespace tavra::commands
