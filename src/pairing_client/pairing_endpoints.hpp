#pragma once

// The service endpoints of the device pairing connection: each path is written here once.

#include <string_view>

namespace tavra::pairing {

inline constexpr std::string_view kPairingStartPath = "/api/desktop/v1/pairing/start";
inline constexpr std::string_view kPairingRedeemPath = "/api/desktop/v1/pairing/redeem";
inline constexpr std::string_view kPairingTokenRefreshPath = "/api/desktop/v1/token/refresh";
inline constexpr std::string_view kContextTimelinePath = "/api/desktop/v1/context/timeline";
inline constexpr std::string_view kPairingChatStreamPath = "/api/desktop/v1/chat/stream";
inline constexpr std::string_view kPairingMediaUploadPath = "/api/desktop/v1/media/upload";

}  // namespace tavra::pairing
