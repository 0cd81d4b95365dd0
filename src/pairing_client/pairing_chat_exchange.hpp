#pragma once

// One chat request of the device pairing connection, sent once, and its answer read whole: an event
// stream by its Content-Type, within 131072 bytes, framed and checked by the pairing stream reader.
// There is no completion lookup on this connection, so nothing is ever sent again.

#include <string>
#include <string_view>

#include "core/protocol_error.hpp"
#include "core/result.hpp"
#include "pairing_client/pairing_client.hpp"

namespace tavra::pairing {

// POSTs `body` (a chat request naming `client_message_id`) to the messaging chat stream path with
// `Accept: text/event-stream` and the bearer token, under the client's one time-out. The request's
// headers and body are wiped as soon as the answer is in. Gives the reply text, or SetupRefused when
// that path gives no URL; RequestFailed: no answer, a status outside 200..299, a body that broke off,
// or the service's refusal sequence; InvalidData: a Content-Type that does not begin with
// "text/event-stream" in lower case (visible ASCII and tab only), a body over 131072 bytes, or a body
// the stream reader refuses.
[[nodiscard]] Result<std::string, ProtocolErrorCode> send_pairing_chat(const PairingClient& client,
                                                                       std::string_view access_token, std::string body,
                                                                       std::string_view client_message_id);

}  // namespace tavra::pairing
