#include "pairing_client/device_pairing.hpp"

#include <cstdint>
#include <optional>
#include <utility>

#include "pairing_client/pairing_requests.hpp"
#include "secure_vault/credential_vault.hpp"

namespace tavra::pairing {

namespace {

PairingStatus plain_status(PairingWord word, BrowserWord browser) {
    return PairingStatus{TransportWord::PersistentReady, word, std::nullopt, std::nullopt, browser, {}};
}

enum class StartEntry : std::uint8_t { Entered, Busy, Broken };

// The slot and the flag are tested in two steps, each under its own lock: a start that is running
// has nothing in the slot yet, so the flag alone keeps two starts apart.
StartEntry enter_start(PairingTransportState& state) {
    bool attempt_pending = false;
    {
        auto pending = state.pending.lock();
        if (pending.broken()) return StartEntry::Broken;
        attempt_pending = pending.value().has_value();
    }
    auto in_progress = state.in_progress.lock();
    if (in_progress.broken()) return StartEntry::Broken;
    if (attempt_pending || in_progress.value()) return StartEntry::Busy;
    in_progress.value() = true;
    return StartEntry::Entered;
}

// Clears the in-progress flag however the start ends, once its attempt is in the slot or abandoned.
struct LeaveStart {
    PairingTransportState& state;
    ~LeaveStart() { clear_pairing_in_progress(state); }
};

// Shows "failed" for an accepted start or redemption that ends without showing its outcome, as when
// a step throws; one that a forget overtook leaves the forget's snapshot standing.
struct FailUnlessShown {
    PairingTransportState& state;
    std::optional<std::uint64_t> changes_seen;
    bool shown = false;
    ~FailUnlessShown() {
        if (shown) return;
        auto changes = state.token_changes.lock();
        if (changes_seen && !changes.broken() && changes.value() != *changes_seen) return;
        set_pairing_snapshot(state, failed_pairing_status());
    }
};

// The "awaitingApproval" snapshot of the attempt, which is then in the slot.
Result<PairingStatus, ProtocolErrorCode> start_and_place(PairingTransportState& state, vault::CredentialStore& store) {
    auto attempt = request_pairing_start(store);
    if (!attempt) return attempt.error();
    PairingStatus awaiting{TransportWord::PersistentReady, PairingWord::AwaitingApproval,
                           attempt->confirmation_code,     attempt->expires_at,
                           BrowserWord::NotOpened,         {}};
    auto pending = state.pending.lock();
    if (pending.broken()) return ProtocolErrorCode::SetupRefused;
    pending.value() = std::move(*attempt);
    return awaiting;
}

Result<PendingPairingApproval, ProtocolErrorCode> take_pending_pairing(PairingTransportState& state) {
    auto pending = state.pending.lock();
    if (pending.broken() || !pending.value()) return ProtocolErrorCode::SetupRefused;
    PendingPairingApproval attempt = std::move(*pending.value());
    pending.value().reset();
    return attempt;
}

}  // namespace

PairingStatus failed_pairing_status() { return plain_status(PairingWord::Failed, BrowserWord::NotOpened); }

Result<PairingStatus, ProtocolErrorCode> begin_pairing(PairingTransportState& state, vault::CredentialStore& store) {
    switch (enter_start(state)) {
        case StartEntry::Broken: return ProtocolErrorCode::SetupRefused;
        case StartEntry::Busy: return pairing_snapshot(state);
        case StartEntry::Entered: break;
    }
    set_pairing_snapshot(state, plain_status(PairingWord::Starting, BrowserWord::NotOpened));
    FailUnlessShown outcome{state, std::nullopt};
    auto awaiting = [&] {
        const LeaveStart leave{state};
        return start_and_place(state, store);
    }();
    set_pairing_snapshot(state, awaiting ? *awaiting : failed_pairing_status());
    outcome.shown = true;
    return awaiting;
}

Result<std::string, ProtocolErrorCode> pending_pairing_approval_url(PairingTransportState& state) {
    auto pending = state.pending.lock();
    if (pending.broken() || !pending.value()) return ProtocolErrorCode::SetupRefused;
    return core::url_href(pending.value()->approval_url);
}

PairingStatus mark_pairing_approval_opened(PairingTransportState& state) {
    PairingStatus status = pairing_snapshot(state);
    status.browser = BrowserWord::Opened;
    set_pairing_snapshot(state, status);
    return status;
}

Result<PairingStatus, ProtocolErrorCode> redeem_pairing(PairingTransportState& state, vault::CredentialStore& store) {
    // Counted before the attempt is taken: a forget that could still empty the slot afterwards is
    // then seen as a change of the count.
    const auto changes_seen = pairing_token_change_count(state);
    if (!changes_seen) return ProtocolErrorCode::SetupRefused;
    const auto attempt = take_pending_pairing(state);
    if (!attempt) return attempt.error();
    if (!set_pairing_snapshot_unless_token_changed(state, *changes_seen,
                                                   plain_status(PairingWord::Redeeming, BrowserWord::Opened))) {
        return ProtocolErrorCode::SetupRefused;
    }
    FailUnlessShown outcome{state, *changes_seen};

    const auto grant = request_pairing_grant(store, *attempt);
    if (!grant) return grant.error();
    // Storing and showing the outcome is one step against a forget, which holds the same lock while
    // it deletes the token. Counting the change in the same step makes every refresh that read the
    // earlier token drop what it gets back instead of storing it over this one.
    auto changes = state.token_changes.lock();
    if (changes.broken() || changes.value() != *changes_seen) return ProtocolErrorCode::SetupRefused;
    if (vault::store_pairing_refresh_token(store, grant->refreshToken.view()) != vault::VaultCode::Success) {
        return ProtocolErrorCode::VaultFailure;
    }
    ++changes.value();
    set_pairing_snapshot(state, PairingStatus{TransportWord::PersistentReady, PairingWord::Paired, std::nullopt,
                                              std::nullopt, BrowserWord::Opened, grant->scopes});
    outcome.shown = true;
    return pairing_snapshot(state);
}

Result<PairingStatus, ProtocolErrorCode> forget_pairing_locally(PairingTransportState& state,
                                                                vault::CredentialStore& store) {
    // Held from the deletion to the reset, so that a redemption cannot store its token in between.
    // A broken count still lets the forget through; redemptions then give up.
    auto changes = state.token_changes.lock();
    if (vault::delete_pairing_refresh_token(store) != vault::VaultCode::Success) return ProtocolErrorCode::VaultFailure;
    state.pending.replace(std::nullopt);
    clear_pairing_in_progress(state);
    if (!changes.broken()) ++changes.value();
    const PairingStatus not_connected = plain_status(PairingWord::NotConnected, BrowserWord::NotOpened);
    set_pairing_snapshot(state, not_connected);
    return not_connected;
}

}  // namespace tavra::pairing
