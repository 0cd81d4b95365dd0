#include "commands/link_authorization.hpp"

#include <cstdint>
#include <utility>

#include "core/wipe.hpp"
#include "quorvane_client/authorization_callback.hpp"
#include "quorvane_client/authorization_checks.hpp"
#include "quorvane_client/authorization_requests.hpp"
#include "quorvane_client/connection_status_change.hpp"
#include "quorvane_client/pending_authorization_slot.hpp"
#include "secure_vault/credential_vault.hpp"

namespace tavra::commands {

namespace {

using quorvane::ConnectionWord;
using quorvane::QuorvaneConnectionState;

enum class LinkOutcome : std::uint8_t {
    Connected,
    WaitEnded,  // this link ended the wait: "failed", the attempt gone
    Settled,    // nothing more to do: the status says what happened, or another completion decides
    Unsettled,  // failed without settling the wait: end it if it is still this attempt's
};

// Once the link has its claim, only other flows take the attempt out (a poll's grant, forget, a new
// start): whatever they set stands, even a poll's grant still on its way to the keyring.
LinkOutcome settle_failure(quorvane::RunningCompletion& link) {
    return link.settle(quorvane::CompletionEnd::Ended) == quorvane::Settled::WaitEnded ? LinkOutcome::WaitEnded
                                                                                       : LinkOutcome::Settled;
}

// Redeems the link for the pending attempt. `reached_slot` tells whether the task looked at the
// slot: from then on any attempt found there was started after the one this link belongs to.
LinkOutcome redeem_link(QuorvaneConnectionState& state, vault::CredentialStore& store, std::string_view link,
                        bool& reached_slot) {
    const auto callback = quorvane::parse_authorization_callback(link);
    if (!callback) return LinkOutcome::Unsettled;
    reached_slot = true;
    auto claimed = quorvane::start_link_completion(state, callback->request, callback->state.view());
    switch (claimed.claim) {
        case quorvane::LinkClaim::Claimed: break;
        case quorvane::LinkClaim::Empty:
        case quorvane::LinkClaim::Broken: return LinkOutcome::Unsettled;
        case quorvane::LinkClaim::OtherAttempt:
            quorvane::set_connection_status(state, quorvane::failed_connection_status());
            return LinkOutcome::Settled;
        // Only one code of an attempt goes out at a time. This one ends the wait as a link that
        // finds nothing pending does, and the one that is out still finishes the attempt.
        case quorvane::LinkClaim::Decided: return LinkOutcome::Settled;
        case quorvane::LinkClaim::Redeeming:
            return quorvane::replace_connection_status_if(state, ConnectionWord::Authorizing,
                                                          quorvane::failed_connection_status())
                       ? LinkOutcome::WaitEnded
                       : LinkOutcome::Settled;
    }
    quorvane::RunningCompletion& running = *claimed.running;

    const auto grant = quorvane::request_link_grant(store, running.attempt(), *callback);
    // A poll of the attempt that is still out may be the one the service redeemed.
    if (!grant) return settle_failure(running);
    if (!quorvane::validate_token_grant(grant->get())) {
        // Only while the attempt was still this link's to end: a poll may have finished it meanwhile.
        const auto settled = running.settle(quorvane::CompletionEnd::Ended);
        if (settled == quorvane::Settled::Taken || settled == quorvane::Settled::WaitEnded) {
            quorvane::set_connection_status(state, quorvane::failed_connection_status());
        }
        return LinkOutcome::Settled;
    }
    // The service redeems an attempt once: this grant is the attempt's, whatever the slot holds now.
    // Held (the attempt marked as granted) until this task has set the status.
    static_cast<void>(running.settle(quorvane::CompletionEnd::Granted));
    if (vault::store_connection_refresh_token(store, grant->get().refreshToken) != vault::VaultCode::Success) {
        return LinkOutcome::Unsettled;
    }
    quorvane::set_connection_status(state,
                                    {ConnectionWord::Connected, quorvane::BrowserWord::Opened, grant->get().scopes});
    return LinkOutcome::Connected;
}

void complete_link(QuorvaneConnectionState& state, vault::CredentialStore& store, MainWindowPresenter& main_window,
                   DesktopNotifier& notifier, std::string_view link) {
    bool reached_slot = false;
    switch (redeem_link(state, store, link, reached_slot)) {
        case LinkOutcome::Connected:
            main_window.show_main_window();
            notifier.show_notification(kLinkSuccessTitle, kLinkSuccessBody);
            return;
        case LinkOutcome::Settled: return;
        case LinkOutcome::Unsettled:
            if (!quorvane::reset_failed_authorization(state, reached_slot)) return;
            break;
        case LinkOutcome::WaitEnded: break;
    }
    main_window.show_main_window();
    notifier.show_notification(kLinkFailureTitle, kLinkFailureBody);
}

}  // namespace

void complete_link_authorization(QuorvaneConnectionState& state, vault::CredentialStore& store,
                                 MainWindowPresenter& main_window, DesktopNotifier& notifier,
                                 std::string link) noexcept {
    try {
        complete_link(state, store, main_window, notifier, link);
    } catch (...) {
    }
    // The link carries the authorization code.
    core::wipe(link);
}

}  // namespace tavra::commands
