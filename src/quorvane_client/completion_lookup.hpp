#pragma once

// Asks the service what became of a chat message whose reply was lost on the way, instead of ever
// sending the message again: the service may already be acting on it.

#include <chrono>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "core/sleeper.hpp"
#include "quorvane_client/connection_client.hpp"
#include "quorvane_client/conversation_code.hpp"

namespace tavra::quorvane {

inline constexpr int kLookupAttempts = 3;
inline constexpr std::chrono::milliseconds kLookupPause{700};

// At most three GETs of the completion path, with a pause after every answer that is not final yet
// (the last one included). The reply exactly as the service stored it, or ChatInterrupted: whatever
// the cause, the reply could not be confirmed. Uses the send's own client and access token.
[[nodiscard]] Result<std::string, ConversationCode> lookup_chat_completion(const ConnectionClient& client,
                                                                           std::string_view access_token,
                                                                           std::string_view client_message_id,
                                                                           const core::Sleeper& sleep);

}  // namespace tavra::quorvane
