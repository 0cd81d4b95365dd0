#pragma once

// The steps every read or update of the account's activity shares: a fresh client and grant with the
// scope the exchange needs, then one JSON request whose answer body is read only for a 2xx status and
// only up to a named limit.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "quorvane_client/connection_client.hpp"
#include "quorvane_client/connection_state.hpp"
#include "quorvane_client/connection_token_refresh.hpp"
#include "quorvane_client/conversation_code.hpp"
#include "secure_vault/credential_store.hpp"

namespace tavra::quorvane {

struct ConversationSession {
    ConnectionClient client;
    ConnectionGrant grant;
};

// Builds the client, refreshes the token (rotating the stored one) and checks that the grant holds
// `scope`; nothing is sent to the service's data endpoints when the scope is missing.
[[nodiscard]] Result<ConversationSession, ConversationCode> open_conversation_session(QuorvaneConnectionState& state,
                                                                                      vault::CredentialStore& store,
                                                                                      std::string_view scope);

// One request to an allowed endpoint with `Accept: application/json` and the session's bearer; a
// non-empty `json_body` goes out as a POST with `Content-Type: application/json`, none as a GET. The
// answer body of a 2xx status: a body over `limit` is InvalidData, any other failure Rejected.
[[nodiscard]] Result<std::string, ConversationCode> exchange_json(const ConversationSession& session,
                                                                  std::string_view path, std::string json_body,
                                                                  std::size_t limit);

}  // namespace tavra::quorvane
