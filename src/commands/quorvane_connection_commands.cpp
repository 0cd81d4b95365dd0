/*
 * Refreshes or removes this computer's connection and answers the page with the resulting status.
 * The shared connection state decides whether a refresh is tried at all, and the outcome is
 * written back to it before the page is answered. Both commands run their work through
 * run_main_window_command, which also receives the refusal and failure texts.
 */
#include "commands/quorvane_connection_commands.hpp"

#include <utility>

#include "commands/connection_command.hpp"
#include "quorvane_client/connection_status_change.hpp"
#include "quorvane_client/connection_token_refresh.hpp"

namespace tavra::commands {

namespace {

using quorvane::ConnectionStatus;
using quorvane::ConnectionWord;
using quorvane::QuorvaneConnectionState;

CommandAnswer refresh_connection(QuorvaneConnectionState& state, vault::CredentialStore& store) {
    const ConnectionWord word = quorvane::connection_status_snapshot(state).connection;
    // Failed passes as well as Connected, so a connection that failed earlier can recover through
    // a refresh. Under Authorizing, for example, the current status is answered and the waiting
    // login is left alone.
    if (word != ConnectionWord::Connected && word != ConnectionWord::Failed) return connection_status_answer(state);

    auto grant = quorvane::refresh_connection_token(state, store);
    if (grant) {
        ConnectionStatus connected{ConnectionWord::Connected, quorvane::BrowserWord::Opened, std::move(grant->scopes)};
        // The same `connected` value is stored and then answered, so the page sees this refresh's
        // scopes even if another thread changes the status in between.
        quorvane::set_connection_status(state, connected);
        return value_answer(quorvane::write_connection_status(connected));
    }
    // The one error that sets the failed status here, and it is answered as a status, not as a
    // failure text. Other errors leave the status untouched at this point, so a later refresh can
    // be tried.
    if (grant.error() == ProtocolErrorCode::RefreshNotFound) {
        quorvane::set_connection_status(state, quorvane::failed_connection_status());
        return connection_status_answer(state);
    }
    return failure_answer(kRefreshConnectionFailure);
}

}  // namespace

CommandAnswer refresh_quorvane_connection(QuorvaneConnectionState& state, vault::CredentialStore& store,
                                          std::string_view window_label) noexcept {
    return run_main_window_command(window_label, kRefreshConnectionWindowRefusal, kRefreshConnectionFailure,
                                   [&] { return refresh_connection(state, store); });
}

CommandAnswer forget_quorvane_connection(QuorvaneConnectionState& state, vault::CredentialStore& store,
                                         std::string_view window_label) noexcept {
    return run_main_window_command(window_label, kForgetConnectionWindowRefusal, kForgetConnectionFailure, [&] {
        const auto forgotten = quorvane::forget_connection(state, store);
        if (!forgotten) return failure_answer(kForgetConnectionFailure);
        return value_answer(quorvane::write_connection_status(*forgotten));
    });
}

}  // namespace tavra::commands
