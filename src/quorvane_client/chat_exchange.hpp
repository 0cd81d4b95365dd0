#pragma once

// One chat request of the authorization connection, sent exactly once, and the road to its reply.
// Once the request may have reached the service it is never sent again: a reply lost on the way is
// only asked of the completion lookup.

#include <string>
#include <string_view>

#include "core/result.hpp"
#include "core/sleeper.hpp"
#include "quorvane_client/connection_client.hpp"
#include "quorvane_client/conversation_code.hpp"

namespace tavra::quorvane {

// What the exchange needs besides the request body; every field outlives the call.
struct ChatExchange {
    const ConnectionClient& client;
    std::string_view access_token;
    std::string_view url;                // the joined chat endpoint
    std::string_view client_message_id;  // the id inside the body
    const core::Sleeper& sleep;          // between completion lookups
};

// The reply read as it streams in. A request that got no answer head is ChatInterrupted at once, a
// refused status or a rejected message (error event, done event for another id) Rejected; a reply
// that broke off, was malformed or too large, or ended without its done event goes to the lookup.
// `body` (the JSON request) is wiped once the request is over.
[[nodiscard]] Result<std::string, ConversationCode> exchange_streamed_chat(const ChatExchange& exchange,
                                                                           std::string body);

// The reply read whole, then parsed: only a reply over the size limit or unusable goes to the lookup;
// a body that broke off is ChatInterrupted at once.
[[nodiscard]] Result<std::string, ConversationCode> exchange_whole_chat(const ChatExchange& exchange, std::string body);

}  // namespace tavra::quorvane
