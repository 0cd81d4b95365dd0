#include "commands/quorvane_login_commands.hpp"

#include <cstdint>
#include <utility>

#include "commands/connection_command.hpp"
#include "quorvane_client/authorization_checks.hpp"
#include "quorvane_client/authorization_requests.hpp"
#include "quorvane_client/connection_status_change.hpp"
#include "quorvane_client/pending_authorization_slot.hpp"
#include "secure_vault/credential_vault.hpp"

namespace tavra::commands {

namespace {

using quorvane::ConnectionWord;
using quorvane::QuorvaneConnectionState;

enum class LoginEntry : std::uint8_t { Entered, Busy, Broken };

// The pending lock, and inside it the in-progress lock (the one place two of them are held
// together; nobody takes them the other way round). The status lock is taken last and only to
// read: nothing takes it before either of the others.
LoginEntry enter_login(QuorvaneConnectionState& state) {
    auto pending = state.pending.lock();
    if (pending.broken()) return LoginEntry::Broken;
    auto in_progress = state.login_in_progress.lock();
    if (in_progress.broken()) return LoginEntry::Broken;
    if (in_progress.value()) return LoginEntry::Busy;
    if (pending.value()) {
        // Only an attempt awaiting approval can still complete from the page; one left behind by a
        // failed browser call or a refused grant would otherwise block every later start. One whose
        // callback link is out is that link's to finish, and no longer the page's.
        if (!pending.value()->link_redeeming &&
            quorvane::connection_status_snapshot(state).connection == ConnectionWord::Authorizing) {
            return LoginEntry::Busy;
        }
        pending.value().reset();
    }
    in_progress.value() = true;
    return LoginEntry::Entered;
}

// Clears the in-progress flag however the start ends (it stays set only under a broken lock).
struct LeaveLogin {
    QuorvaneConnectionState& state;
    ~LeaveLogin() {
        auto in_progress = state.login_in_progress.lock();
        if (!in_progress.broken()) in_progress.value() = false;
    }
};

Result<std::monostate, ProtocolErrorCode> start_and_open(QuorvaneConnectionState& state, vault::CredentialStore& store,
                                                         BrowserOpener& browser) {
    auto started = quorvane::start_authorization(store);
    if (!started) return started.error();
    auto placed = quorvane::place_pending_authorization(state, std::move(started->attempt));
    if (!placed) return placed.error();
    // The attempt stays in the slot when the browser cannot be reached; the next start replaces it.
    if (browser.open_in_browser(started->approval_url.view()) != BrowserOpenResult::Opened) {
        return ProtocolErrorCode::ShellOpenFailed;
    }
    quorvane::set_connection_status(state, {ConnectionWord::Authorizing, quorvane::BrowserWord::Opened, {}});
    return std::monostate{};
}

CommandAnswer begin_login(QuorvaneConnectionState& state, vault::CredentialStore& store, BrowserOpener& browser) {
    switch (enter_login(state)) {
        case LoginEntry::Broken: return failure_answer(kBeginLoginFailure);
        case LoginEntry::Busy: return connection_status_answer(state);
        case LoginEntry::Entered: break;
    }
    bool started = false;
    {
        const LeaveLogin leave{state};
        started = start_and_open(state, store, browser).ok();
    }
    if (!started) {
        quorvane::set_connection_status(state, quorvane::failed_connection_status());
        return failure_answer(kBeginLoginFailure);
    }
    return connection_status_answer(state);
}

CommandAnswer complete_approval(QuorvaneConnectionState& state, vault::CredentialStore& store) {
    auto poll = quorvane::start_polled_completion(state);
    if (!poll) return failure_answer(kCompleteApprovalFailure);
    auto answer = quorvane::request_approved_grant(store, poll->attempt());
    if (!answer) return failure_answer(kCompleteApprovalFailure);

    switch (answer->reply) {
        case quorvane::ApprovalReply::NotYetApproved: return connection_status_answer(state);
        case quorvane::ApprovalReply::AttemptEnded:
            // Polling again cannot help: the wait ends, so that the page stops and a new start is
            // possible, unless a callback link of the attempt is out (it may be the one the service
            // redeemed) or the attempt has been replaced meanwhile.
            static_cast<void>(poll->settle(quorvane::CompletionEnd::Ended));
            return failure_answer(kCompleteApprovalFailure);
        case quorvane::ApprovalReply::Granted: break;
    }

    const quorvane::GrantResponse& grant = answer->grant->get();
    if (!quorvane::validate_token_grant(grant)) {
        static_cast<void>(poll->settle(quorvane::CompletionEnd::Refused));
        return failure_answer(kCompleteApprovalFailure);
    }
    if (poll->settle(quorvane::CompletionEnd::Granted) != quorvane::Settled::Taken) {
        return failure_answer(kCompleteApprovalFailure);
    }
    if (vault::store_connection_refresh_token(store, grant.refreshToken) != vault::VaultCode::Success) {
        // The attempt is gone, so polling on would never end.
        [[maybe_unused]] const bool ended = quorvane::replace_connection_status_if(
            state, ConnectionWord::Authorizing, quorvane::failed_connection_status());
        return failure_answer(kCompleteApprovalFailure);
    }
    quorvane::set_connection_status(state, {ConnectionWord::Connected, quorvane::BrowserWord::Opened, grant.scopes});
    return connection_status_answer(state);
}

}  // namespace

CommandAnswer begin_quorvane_login(QuorvaneConnectionState& state, vault::CredentialStore& store,
                                   BrowserOpener& browser, std::string_view window_label) noexcept {
    return run_main_window_command(window_label, kBeginLoginWindowRefusal, kBeginLoginFailure,
                                   [&] { return begin_login(state, store, browser); });
}

CommandAnswer complete_quorvane_browser_approval(QuorvaneConnectionState& state, vault::CredentialStore& store,
                                                 std::string_view window_label) noexcept {
    return run_main_window_command(window_label, kCompleteApprovalWindowRefusal, kCompleteApprovalFailure,
                                   [&] { return complete_approval(state, store); });
}

}  // namespace tavra::commands
