/*
 * Exposes the steps of device pairing to the page: begin, open the approval, redeem, forget and
 * refresh the capabilities. Each command passes its window refusal and failure texts to
 * run_main_window_command and does its work in the lambda given to it. The work itself sits in the
 * pairing functions, which share the transport state; a resulting status is written out for the
 * page, and a failure becomes that command's single text.
 */
#include "commands/pairing_commands.hpp"

#include "commands/connection_command.hpp"
#include "pairing_client/device_pairing.hpp"
#include "pairing_client/pairing_token_refresh.hpp"

namespace tavra::commands {

namespace {

using pairing::PairingStatus;

// The status as the page reads it, or the command's one text for any failure code.
CommandAnswer status_or(const Result<PairingStatus, ProtocolErrorCode>& status, std::string_view failure) {
    // The error code is discarded, so the page cannot tell a refused request from a network
    // failure.
    if (!status) return failure_answer(failure);
    return value_answer(pairing::write_pairing_status(*status));
}

// The state is marked as opened only after the browser reports success. Marking it earlier would
// tell the page that approval is under way when no page was opened.
CommandAnswer open_approval(pairing::PairingTransportState& state, BrowserOpener& browser) {
    const auto url = pairing::pending_pairing_approval_url(state);
    // Without a pending approval address the browser is not called at all.
    if (!url) return failure_answer(kOpenApprovalFailure);
    if (browser.open_in_browser(*url) != BrowserOpenResult::Opened) return failure_answer(kOpenApprovalFailure);
    return value_answer(pairing::write_pairing_status(pairing::mark_pairing_approval_opened(state)));
}

}  // namespace

CommandAnswer begin_canary_pairing(pairing::PairingTransportState& state, vault::CredentialStore& store,
                                   std::string_view window_label) noexcept {
    return run_main_window_command(window_label, kBeginPairingWindowRefusal, kBeginPairingFailure, [&] {
        // The same failure text goes to the window wrapper and to status_or; change both together,
        // or one command will fail with two wordings.
        return status_or(pairing::begin_pairing(state, store), kBeginPairingFailure);
    });
}

// Takes no credential store: opening the approval works from the pairing state and the browser
// alone.
CommandAnswer open_canary_approval(pairing::PairingTransportState& state, BrowserOpener& browser,
                                   std::string_view window_label) noexcept {
    return run_main_window_command(window_label, kOpenApprovalWindowRefusal, kOpenApprovalFailure,
                                   [&] { return open_approval(state, browser); });
}

CommandAnswer redeem_canary_pairing(pairing::PairingTransportState& state, vault::CredentialStore& store,
                                    std::string_view window_label) noexcept {
    return run_main_window_command(window_label, kRedeemPairingWindowRefusal, kRedeemPairingFailure, [&] {
        return status_or(pairing::redeem_pairing(state, store), kRedeemPairingFailure);
    });
}

CommandAnswer forget_local_pairing(pairing::PairingTransportState& state, vault::CredentialStore& store,
                                   std::string_view window_label) noexcept {
    return run_main_window_command(window_label, kForgetPairingWindowRefusal, kForgetPairingFailure, [&] {
        return status_or(pairing::forget_pairing_locally(state, store), kForgetPairingFailure);
    });
}

// Makes no pairing check of its own. Whatever reason the refresh has for failing, the page gets
// the one failure text.
CommandAnswer refresh_connection_capabilities(pairing::PairingTransportState& state, vault::CredentialStore& store,
                                              std::string_view window_label) noexcept {
    return run_main_window_command(window_label, kRefreshCapabilitiesWindowRefusal, kRefreshCapabilitiesFailure, [&] {
        return status_or(pairing::refresh_pairing_capabilities(state, store), kRefreshCapabilitiesFailure);
    });
}

}  // namespace tavra::commands
