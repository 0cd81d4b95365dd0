#pragma once

// Pairing the computer by confirmation code, and forgetting the pairing: what each step does to
// PairingTransportState. Starting and redeeming block on the network (worker pool); opening the
// approval page and forgetting are local.

#include <string>

#include "core/protocol_error.hpp"
#include "core/result.hpp"
#include "pairing_client/pairing_transport_state.hpp"
#include "secure_vault/credential_store.hpp"

namespace tavra::pairing {

// Starts an attempt and leaves it in the slot: "awaitingApproval" with its code and expiry. While an
// attempt waits in the slot or another start runs, gives the snapshot and sends nothing. A failure
// after the start was accepted reads "failed". Codes 2, 3, 7 or 8.
[[nodiscard]] Result<PairingStatus, ProtocolErrorCode> begin_pairing(PairingTransportState& state,
                                                                     vault::CredentialStore& store);

// The address of the pending attempt's approval page; SetupRefused when nothing is pending (or the
// pending lock is broken).
[[nodiscard]] Result<std::string, ProtocolErrorCode> pending_pairing_approval_url(PairingTransportState& state);
// After the page was opened: the snapshot with `browser` "opened".
[[nodiscard]] PairingStatus mark_pairing_approval_opened(PairingTransportState& state);

// Takes the pending attempt out and trades it for a grant: the refresh token stored, "paired" with
// the grant's scopes. Without an attempt, SetupRefused and nothing changes; any later failure reads
// "failed" and the attempt is gone. A forget that comes while the redemption runs wins: the
// redemption then stores nothing and leaves the status to the forget (SetupRefused). Codes 2, 3, 7
// or 8.
[[nodiscard]] Result<PairingStatus, ProtocolErrorCode> redeem_pairing(PairingTransportState& state,
                                                                      vault::CredentialStore& store);

// Deletes the stored refresh token, drops any pending attempt and the in-progress flag, and reads
// "notConnected"; the device key stays, and the service is not told. VaultFailure, with nothing
// changed, when the token cannot be deleted.
[[nodiscard]] Result<PairingStatus, ProtocolErrorCode> forget_pairing_locally(PairingTransportState& state,
                                                                              vault::CredentialStore& store);

// "failed", no code, no expiry, "notOpened", no scopes.
[[nodiscard]] PairingStatus failed_pairing_status();

}  // namespace tavra::pairing
