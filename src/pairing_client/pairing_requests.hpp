#pragma once

// The two requests that pair the computer: the start, which makes the attempt's verifier and gets
// its confirmation code, and the redemption, which proves the verifier and the device key and gets
// the grant. They touch no state object; device_pairing decides what each outcome does to the
// pairing.

#include "core/protocol_error.hpp"
#include "core/result.hpp"
#include "pairing_client/pairing_transport_state.hpp"
#include "pairing_client/pairing_wire.hpp"
#include "secure_vault/credential_store.hpp"

namespace tavra::pairing {

// Makes the verifier, presents the device key (made and stored on first use), posts the start body,
// checks the answer and its approval address. Codes 2, 3, 7 or 8.
[[nodiscard]] Result<PendingPairingApproval, ProtocolErrorCode> request_pairing_start(vault::CredentialStore& store);

// Signs the attempt's server challenge, posts the redeem body and checks the grant. Codes 2, 3, 7 or 8.
[[nodiscard]] Result<TokenGrantResponse, ProtocolErrorCode> request_pairing_grant(
    vault::CredentialStore& store, const PendingPairingApproval& attempt);

}  // namespace tavra::pairing
