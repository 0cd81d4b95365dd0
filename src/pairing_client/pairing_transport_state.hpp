#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "connection_shared/browser_word.hpp"
#include "core/committed_work.hpp"
#include "core/guarded.hpp"
#include "core/secret_text.hpp"
#include "core/url.hpp"

namespace tavra::pairing {

enum class TransportWord : std::uint8_t { PersistentReady };
enum class PairingWord : std::uint8_t { NotConnected, Starting, AwaitingApproval, Redeeming, Paired, Failed };
using connection::BrowserWord;

// The device pairing connection's snapshot as the pages see it.
struct PairingStatus {
    TransportWord transport = TransportWord::PersistentReady;
    PairingWord pairing = PairingWord::NotConnected;
    std::optional<std::string> confirmation_code;  // shown while a pairing waits for approval
    std::optional<std::string> expires_at;         // as the service gave it; never compared with a clock
    BrowserWord browser = BrowserWord::NotOpened;
    std::vector<std::string> scopes;  // in the order they were set

    friend bool operator==(const PairingStatus&, const PairingStatus&) = default;
};

// One pairing attempt between a successful start and its redemption. The verifier wipes itself
// wherever the record or a copy of it is released.
struct PendingPairingApproval {
    std::string request_id;
    core::SecretText verifier;
    std::string server_challenge;
    core::Url approval_url;
    std::string confirmation_code;
    std::string expires_at;
};

// Lives for the whole process. Each part has its own lock; no operation here holds two. The flows
// hold `token_changes` around the others (never the other way round) and `refresh_lock` across
// network calls.
struct PairingTransportState {
    core::Guarded<PairingStatus> snapshot;
    core::Guarded<std::optional<PendingPairingApproval>> pending;
    core::Guarded<bool> in_progress;
    // One permit: taken first by the token refresh and held across its request and the storing of
    // the rotated token, so that overlapping refreshes never send the same token (a service that
    // sees a token twice revokes the device). Never taken on the GTK thread.
    std::mutex refresh_lock;
    // How often the stored refresh token was changed other than by a refresh: deleted by a forget,
    // or replaced by a redemption with a new pairing's. Held while a forget deletes the token and
    // resets the rest, while a redemption stores its token and shows the outcome, and while a
    // refresh reads the token it will send and stores the rotated one: a flow that such a change
    // overtook stores nothing, so a late refresh answer never replaces a newer pairing's token.
    core::Guarded<std::uint64_t> token_changes;
    // Token rotations under way, which the end of the program lets finish.
    core::CommittedWork committed;
};

[[nodiscard]] std::string_view to_text(TransportWord word) noexcept;
[[nodiscard]] std::string_view to_text(PairingWord word) noexcept;

// Replaces the whole snapshot; a broken lock drops `status` and keeps the old one.
void set_pairing_snapshot(PairingTransportState& state, PairingStatus status);
// A broken lock leaves the flag as it is.
void clear_pairing_in_progress(PairingTransportState& state);
// A copy, or "persistentReady", "failed", no code, no expiry, "notOpened", no scopes when the
// lock is broken.
[[nodiscard]] PairingStatus pairing_snapshot(PairingTransportState& state);
// How often the stored token was forgotten or replaced by a redemption so far; none when that
// count's lock is broken.
[[nodiscard]] std::optional<std::uint64_t> pairing_token_change_count(PairingTransportState& state);
// Replaces the snapshot only while the change count still reads `changes_seen`, in one step against
// a forget or a redemption: a flow that one of them overtook must not show its own outcome over
// theirs. False when nothing changed.
[[nodiscard]] bool set_pairing_snapshot_unless_token_changed(PairingTransportState& state, std::uint64_t changes_seen,
                                                             PairingStatus status);
// {"transport":...,"pairing":...,"confirmationCode":...|null,"expiresAt":...|null,"browser":...,"scopes":[...]}
[[nodiscard]] std::string write_pairing_status(const PairingStatus& status);

}  // namespace tavra::pairing
