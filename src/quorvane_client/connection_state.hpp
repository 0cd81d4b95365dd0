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
#include "core/protocol_error.hpp"
#include "core/result.hpp"
#include "core/secret_text.hpp"
#include "secure_vault/credential_store.hpp"

namespace tavra::quorvane {

using connection::BrowserWord;

enum class ConnectionWord : std::uint8_t { NotConnected, Authorizing, Connected, Failed };

// The authorization connection's status as the pages see it.
struct ConnectionStatus {
    ConnectionWord connection = ConnectionWord::NotConnected;
    BrowserWord browser = BrowserWord::NotOpened;
    std::vector<std::string> scopes;  // as the last grant gave them, in its order

    friend bool operator==(const ConnectionStatus&, const ConnectionStatus&) = default;
};

// The attempt that begin_quorvane_login leaves for its completion. `state` and `code_verifier`
// wipe themselves wherever the attempt or a copy of them is released.
struct PendingAuthorization {
    std::string request_id;
    core::SecretText state;
    core::SecretText code_verifier;
    std::string server_challenge;
};

// The attempt in the pending slot and its completions under way. The service redeems an attempt
// once, for whichever completion reaches it first, and that one may be either: a completion that
// fails must not end the attempt while another may yet bring its grant.
struct PendingEntry {
    PendingAuthorization attempt;
    bool link_redeeming = false;      // a callback link's code is out for this attempt
    std::uint32_t polls_running = 0;  // polls sent for this attempt and not yet settled
    bool granted = false;             // a completion holds the grant and is finishing the attempt
};

// The one scope a stored refresh token stands for at start-up, before any grant has been seen.
inline constexpr std::string_view kBootstrapScope = "desktop:bootstrap";

// Lives for the whole process. Each part has its own lock. Two are held together only in the
// guard of begin_quorvane_login: `pending` first, `login_in_progress` inside it.
struct QuorvaneConnectionState {
    core::Guarded<ConnectionStatus> status;
    core::Guarded<std::optional<PendingEntry>> pending;
    // One permit: taken first by the token refresh and held across its requests and the storing of
    // the rotated token, so a refresh token is never sent twice. Never taken on the GTK thread.
    std::mutex refresh_lock;
    core::Guarded<bool> login_in_progress;
    // Token rotations and notice polls under way, which the end of the program lets finish.
    core::CommittedWork committed;
};

[[nodiscard]] std::string_view to_text(ConnectionWord word) noexcept;

// Replaces the whole status; a broken lock drops `status` and keeps the old one.
void set_connection_status(QuorvaneConnectionState& state, ConnectionStatus status);
// Start-up, without a network call: "connected", "opened", [desktop:bootstrap] when the vault holds
// a refresh token; otherwise (a vault failure included) "notConnected", "notOpened", no scopes.
void bootstrap_connection_status(QuorvaneConnectionState& state, vault::CredentialStore& store);
// Ends the wait for approval after a failed callback link: "failed", "notOpened", no scopes, and
// the slot emptied (unless its lock is broken). Only while the status reads "authorizing", and,
// when the link looked at the slot (`reached_slot`), only while the slot is empty. True when it
// ended the wait.
[[nodiscard]] bool reset_failed_authorization(QuorvaneConnectionState& state, bool reached_slot);
// Deletes the authorization record, drops the pending attempt and sets "notConnected",
// "notOpened", no scopes; gives the new status. VaultFailure, with nothing changed, when the record
// cannot be deleted.
[[nodiscard]] Result<ConnectionStatus, ProtocolErrorCode> forget_connection(QuorvaneConnectionState& state,
                                                                            vault::CredentialStore& store);
// A copy, or "failed", "notOpened", no scopes when the lock is broken.
[[nodiscard]] ConnectionStatus connection_status_snapshot(QuorvaneConnectionState& state);
// {"connection":...,"browser":...,"scopes":[...]}
[[nodiscard]] std::string write_connection_status(const ConnectionStatus& status);

}  // namespace tavra::quorvane
