#pragma once

// One attachment uploaded to the device pairing connection's media endpoint, once: this connection
// repeats no request.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "connection_shared/conversation_code.hpp"
#include "core/result.hpp"
#include "pairing_client/pairing_client.hpp"

namespace tavra::pairing {

// The stored asset's public id. InvalidData: a name, type (one of this connection's twelve) or size
// (1 to 10485760 bytes) that fails its check, so nothing is sent, or an answer over 65536 bytes, not
// readable or not describing this file as ready. ScopeMissing: 401 or 403. UploadUnavailable: 404 or
// 503. Rejected: no answer, a body that broke off, or any other status outside 200..299.
// SetupRefused: the endpoint was refused. Once the checks pass, `bytes` are moved into the request and
// wiped, whatever the outcome; the request's body is wiped once it has been sent.
[[nodiscard]] Result<std::string, connection::ConversationCode> upload_pairing_media(const PairingClient& client,
                                                                                     std::string_view access_token,
                                                                                     std::string_view name,
                                                                                     std::string_view mime_type,
                                                                                     std::vector<std::uint8_t>& bytes);

}  // namespace tavra::pairing
