/*
 * Reads the account's recent work and archives one of its tasks, for the main window. Both
 * commands hand their work to run_connected_main_window_command, so the lambdas hold no connection
 * check of their own. Reading folds its errors into one text, while archiving tells an expired
 * connection and a missing scope apart.
 */
#include "commands/recent_work_commands.hpp"

#include <cstdint>
#include <utility>

#include "commands/activity_arguments.hpp"
#include "commands/command_arguments.hpp"
#include "commands/connection_command.hpp"
#include "quorvane_client/recent_work_exchange.hpp"

namespace tavra::commands {

namespace {

constexpr std::string_view kArchiveCommand = "archive_quorvane_continuity";

std::string_view archive_text(quorvane::ConversationCode code) noexcept {
    switch (code) {
        case quorvane::ConversationCode::ExpiredConnection: return kArchiveExpired;
        case quorvane::ConversationCode::ScopeMissing: return kArchiveNotAvailable;
        // Everything else, a refused setup included, reads as the general failure, whose text says
        // that no change was confirmed.
        default: return kArchiveFailure;
    }
}

}  // namespace

CommandAnswer read_quorvane_continuity(quorvane::QuorvaneConnectionState& state, vault::CredentialStore& store,
                                       std::string_view window_label, const core::JsonArguments&) noexcept {
    return run_connected_main_window_command(state, window_label, kRecentWorkNotConnected, kRecentWorkFailure, [&] {
        auto entries = quorvane::read_recent_work(state, store);
        if (!entries) return failure_answer(kRecentWorkFailure);
        return value_answer(std::move(*entries));
    });
}

CommandAnswer archive_quorvane_continuity(quorvane::QuorvaneConnectionState& state, vault::CredentialStore& store,
                                          std::string_view window_label,
                                          const core::JsonArguments& page_arguments) noexcept {
    // Needed around the argument reading, which runs before the guarded command starts: this
    // function is noexcept, so an escaping exception would end the process.
    try {
        const auto arguments = core::read_arguments<ArchiveArguments>(page_arguments);
        if (!arguments) return invalid_arguments_answer(kArchiveCommand, arguments.error());
        return run_connected_main_window_command(state, window_label, kArchiveNotConnected, kArchiveFailure, [&] {
            auto verdict = quorvane::archive_recent_task(state, store, arguments->handoffId);
            if (!verdict) return failure_answer(archive_text(verdict.error()));
            // A verdict is answered as a value even when it says "skipped" or "error"; the failure
            // texts are for calls that brought no verdict.
            return value_answer(std::move(*verdict));
        });
    } catch (...) {
        return failure_answer(kArchiveFailure);
    }
}

}  // namespace tavra::commands
