#pragma once

#include <string>
#include <vector>

#include "core/protocol_error.hpp"
#include "core/result.hpp"
#include "core/secret_text.hpp"
#include "quorvane_client/connection_state.hpp"
#include "secure_vault/credential_store.hpp"

namespace tavra::quorvane {

// What a command needs of a fresh grant: the access token for its own requests and the scopes.
struct ConnectionGrant {
    core::SecretText access_token;
    std::vector<std::string> scopes;  // as received, order and repeats kept
};

// Trades the stored refresh token for a new grant and stores the rotated one, all under the refresh
// lock, so that no refresh token is ever sent twice. Blocks: never call it on the GTK thread.
//
// RefreshNotFound: the service answered 404, the connection has ended and the status reads
// "failed" (the stored record stays). SetupRefused, InvalidData, RequestFailed: nothing changed;
// RequestFailed also when the program is ending (its committed work is closed) and sent nothing.
// VaultFailure: no token, an unreadable record, or the rotated token could not be stored. The rotated
// token goes only into the record that holds the key that signed the request: when the connection
// was forgotten (and perhaps made anew) meanwhile, the token is dropped and the record left alone.
// When the store itself fails the record is deleted, since its token has been spent, and a
// "connected" status becomes "failed".
[[nodiscard]] Result<ConnectionGrant, ProtocolErrorCode> refresh_connection_token(QuorvaneConnectionState& state,
                                                                                  vault::CredentialStore& store);

}  // namespace tavra::quorvane
