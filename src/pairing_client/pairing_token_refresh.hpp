#pragma once

#include <string>
#include <vector>

#include "core/protocol_error.hpp"
#include "core/result.hpp"
#include "core/secret_text.hpp"
#include "pairing_client/pairing_client.hpp"
#include "pairing_client/pairing_transport_state.hpp"
#include "secure_vault/credential_store.hpp"

namespace tavra::pairing {

// What a command needs of a fresh grant: the access token for its own requests and the scopes.
struct PairingGrant {
    core::SecretText access_token;
    std::vector<std::string> scopes;  // in the answer's order
};

// Trades the stored refresh token, signed with the device key, for a grant and stores the rotated
// one, all under the state's refresh lock, so that no refresh token is ever sent twice. Blocks:
// never call it on the GTK thread.
//
// SetupRefused: the URL was refused. InvalidData: the answer was too long, did not read or failed its
// check. RequestFailed: nothing usable came back, the status was not 2xx, or the program is ending and
// sent nothing (its committed work is closed). The stored token stays in
// all three cases. VaultFailure: no token or an unreadable one, signing failed, or the rotated token
// could not be stored; the stored token, already spent, is then deleted and a "paired" status reads
// "failed". A pairing forgotten, or a new one redeemed, while the request ran stands: the rotated
// token is dropped (VaultFailure).
[[nodiscard]] Result<PairingGrant, ProtocolErrorCode> refresh_pairing_token(PairingTransportState& state,
                                                                            vault::CredentialStore& store,
                                                                            const PairingClient& client);

// While "paired": refreshes the token and shows "paired", "opened" with the granted scopes, no code or
// expiry. SetupRefused without a request when the pairing does not read "paired", and when a forget
// came meanwhile. Any failure leaves the snapshot to the refresh.
[[nodiscard]] Result<PairingStatus, ProtocolErrorCode> refresh_pairing_capabilities(PairingTransportState& state,
                                                                                    vault::CredentialStore& store);

}  // namespace tavra::pairing
