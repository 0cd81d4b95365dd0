#pragma once

// The account's context timeline over the device pairing connection: one token refresh, then one
// authenticated read. It does not look at the pairing's status; a missing or spent stored token shows
// up as the refresh's failure. Its refresh ends a "paired" status only as every refresh does: when the
// spent token had to be deleted.

#include "connection_shared/conversation_code.hpp"
#include "core/result.hpp"
#include "pairing_client/context_timeline_wire.hpp"
#include "pairing_client/pairing_transport_state.hpp"
#include "secure_vault/credential_store.hpp"

namespace tavra::pairing {

// The timeline as the service sent it, once it passed its check. The refresh is the one every pairing
// request takes, under the same lock, so the rotated token is stored before the read and stays stored
// whatever the read gives. ScopeMissing without the read when the grant lacks `desktop:context:read`;
// Rejected for a failed read or a status outside 200..299; InvalidData for an answer over 16384 bytes,
// with a key the records do not define at any level, or refused by the check; the refresh's own codes
// otherwise. Blocks: never call it on the GTK thread.
[[nodiscard]] Result<ContextTimelineResponse, connection::ConversationCode> read_unified_timeline(
    PairingTransportState& state, vault::CredentialStore& store);

}  // namespace tavra::pairing
