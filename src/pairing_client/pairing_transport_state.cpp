/*
 * Gives the pairing flows locked access to the shared snapshot, the in-progress flag and the token
 * change count, and writes a status as JSON. A flow reads the count before its slow work and hands
 * it back when it publishes, which tells it whether the stored token was changed by someone else
 * meanwhile.
 */
#include "pairing_client/pairing_transport_state.hpp"

#include "core/json_writer.hpp"

namespace tavra::pairing {

using core::write_optional_text_member;
using core::write_text_member;

std::string_view to_text(TransportWord word) noexcept {
    switch (word) {
        case TransportWord::PersistentReady: return "persistentReady";
    }
    return "persistentReady";
}

// There is no default case, so a compiler can warn about an unhandled enumerator; a value outside
// the enumeration reads "failed", never "paired".
std::string_view to_text(PairingWord word) noexcept {
    switch (word) {
        case PairingWord::NotConnected: return "notConnected";
        case PairingWord::Starting: return "starting";
        case PairingWord::AwaitingApproval: return "awaitingApproval";
        case PairingWord::Redeeming: return "redeeming";
        case PairingWord::Paired: return "paired";
        case PairingWord::Failed: return "failed";
    }
    return "failed";
}

void set_pairing_snapshot(PairingTransportState& state, PairingStatus status) {
    state.snapshot.replace(std::move(status));
}

void clear_pairing_in_progress(PairingTransportState& state) { state.in_progress.replace(false); }

PairingStatus pairing_snapshot(PairingTransportState& state) {
    auto held = state.snapshot.lock();
    // A broken lock reads as Failed, so a caller that requires Paired refuses to go on.
    if (held.broken()) {
        return PairingStatus{TransportWord::PersistentReady,
                             PairingWord::Failed,
                             std::nullopt,
                             std::nullopt,
                             BrowserWord::NotOpened,
                             {}};
    }
    // The copy is made while `held` still has the lock, so the caller gets one consistent status
    // that may be out of date once it is returned.
    return held.value();
}

std::optional<std::uint64_t> pairing_token_change_count(PairingTransportState& state) {
    auto changes = state.token_changes.lock();
    // Kept apart from a count of 0, which is a valid reading.
    if (changes.broken()) return std::nullopt;
    return changes.value();
}

bool set_pairing_snapshot_unless_token_changed(PairingTransportState& state, std::uint64_t changes_seen,
                                               PairingStatus status) {
    // Held until the snapshot is replaced, so the count cannot move between the check and the
    // write. If 4 was seen and a forget has made it 5, the snapshot stays as it is. The snapshot's
    // lock is taken inside this one; taking them in the opposite order elsewhere could deadlock.
    auto changes = state.token_changes.lock();
    if (changes.broken() || changes.value() != changes_seen) return false;
    set_pairing_snapshot(state, std::move(status));
    return true;
}

std::string write_pairing_status(const PairingStatus& status) {
    core::JsonWriter json;
    json.begin_object();
    write_text_member(json, "transport", to_text(status.transport));
    write_text_member(json, "pairing", to_text(status.pairing));
    write_optional_text_member(json, "confirmationCode", status.confirmation_code);
    write_optional_text_member(json, "expiresAt", status.expires_at);
    write_text_member(json, "browser", to_text(status.browser));
    json.key("scopes");
    core::write_text_list(status.scopes, json);
    json.end_object();
    return std::move(json).take();
}

}  // namespace tavra::pairing
