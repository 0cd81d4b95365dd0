#include "commands/link_authorization.hpp"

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

// Redeems the link for the pending attempt. `reached_slot` tells whether the task looked at the
// slot: from then on any attempt found there was started after the one this link belongs to.
Result<std::monostate, ProtocolErrorCode> redeem_link(QuorvaneConnectionState& state, vault::CredentialStore& store,
                                                      std::string_view link, bool& reached_slot) {
    const auto callback = quorvane::parse_authorization_callback(link);
    if (!callback) return callback.error();
    reached_slot = true;
    // Taken before the request, so that of several tasks for one attempt only the first redeems it.
    const auto attempt = quorvane::take_pending_authorization(state);
    if (!attempt) return attempt.error();
    if (!quorvane::is_same_attempt(*attempt, callback->request, callback->state.view())) {
        quorvane::set_connection_status(state, quorvane::failed_connection_status());
        return ProtocolErrorCode::InvalidData;
    }

    const auto grant = quorvane::request_link_grant(store, *attempt, *callback);
    if (!grant) return grant.error();
    if (!quorvane::validate_token_grant(grant->get())) {
        quorvane::set_connection_status(state, quorvane::failed_connection_status());
        return ProtocolErrorCode::InvalidData;
    }
    if (vault::store_connection_refresh_token(store, grant->get().refreshToken) != vault::VaultCode::Success) {
        return ProtocolErrorCode::VaultFailure;
    }
    quorvane::set_connection_status(state,
                                    {ConnectionWord::Connected, quorvane::BrowserWord::Opened, grant->get().scopes});
    return std::monostate{};
}

// Ends the wait for approval after a failed link: "failed" and the slot emptied, in one step
// against other flows. Holds the pending lock while it tests and replaces the status (pending
// before status, an order nothing reverses). True when it ended the wait.
bool end_failed_wait(QuorvaneConnectionState& state, bool reached_slot) {
    auto pending = state.pending.lock();
    const bool slot_usable = !pending.broken();
    // An attempt placed after this task looked is newer: "authorizing" now stands for it.
    if (slot_usable && reached_slot && pending.value()) return false;
    // Only a wait still in progress is ended: a "connected" set meanwhile by the page's poll stays.
    if (!quorvane::replace_connection_status_if(state, ConnectionWord::Authorizing,
                                                quorvane::failed_connection_status())) {
        return false;
    }
    if (slot_usable) pending.value().reset();
    return true;
}

void complete_link(QuorvaneConnectionState& state, vault::CredentialStore& store, MainWindowPresenter& main_window,
                   DesktopNotifier& notifier, std::string_view link) {
    bool reached_slot = false;
    if (redeem_link(state, store, link, reached_slot)) {
        main_window.show_main_window();
        notifier.show_notification(kLinkSuccessTitle, kLinkSuccessBody);
        return;
    }
    if (end_failed_wait(state, reached_slot)) {
        main_window.show_main_window();
        notifier.show_notification(kLinkFailureTitle, kLinkFailureBody);
    }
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
