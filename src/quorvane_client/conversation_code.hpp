#pragma once

// The failure codes and scope test the conversation commands share with the device pairing
// connection's, and the scopes of this connection's commands.

#include <string_view>

#include "connection_shared/conversation_code.hpp"

namespace tavra::quorvane {

using connection::conversation_code;
using connection::ConversationCode;
using connection::has_scope;

inline constexpr std::string_view kChatWriteScope = "desktop:chat:write";
inline constexpr std::string_view kMediaWriteScope = "desktop:media:write";
inline constexpr std::string_view kHistoryReadScope = "desktop:history:read";
inline constexpr std::string_view kContinuityReadScope = "desktop:continuity:read";
inline constexpr std::string_view kActivityReadScope = "desktop:activity:read";

}  // namespace tavra::quorvane
