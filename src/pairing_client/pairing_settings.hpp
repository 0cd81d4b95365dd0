#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <string_view>

#include "connection_shared/client_identity.hpp"
#include "secure_vault/refresh_token_shape.hpp"

namespace tavra::pairing {

// Build settings of the device pairing connection. There is deliberately no run-time switch for any
// of them.
inline constexpr std::string_view kPairingBaseText = "https://canary.quorvane.com/";
// What a developer's build or a test sends to a service on this machine instead.
inline constexpr std::string_view kPairingHost = kPairingBaseText.substr(
    std::string_view("https://").size(), kPairingBaseText.size() - std::string_view("https://").size() - 1);
inline constexpr std::string_view kPairingUserAgent = connection::kServiceUserAgent;

// No request of this connection sets its own time-out: this one bounds the streamed reply too.
inline constexpr std::chrono::milliseconds kPairingTimeout{15'000};
// Pairing start, redeem and token refresh answers.
inline constexpr std::size_t kPairingGrantAnswerLimit = 65'536;
inline constexpr std::size_t kPairingChatAnswerLimit = 131'072;
inline constexpr std::size_t kPairingUploadAnswerLimit = 65'536;
inline constexpr std::size_t kContextTimelineAnswerLimit = 16'384;

// What the pairing start says of this client.
inline constexpr std::string_view kPairingProtocol = "vorn-desktop-v1";
inline constexpr std::string_view kPairingDeviceName = connection::kDeviceName;
inline constexpr std::string_view kPairingClientVersion = connection::kClientVersion;

// The service marks each kind of item of this connection with its own 8-character prefix; the
// refresh-token prefix lives with the vault, which checks stored tokens against it.
inline constexpr std::string_view kPairingRequestIdPrefix = "vrn_rq1_";
inline constexpr std::string_view kPairingAccessTokenPrefix = "vrn_at1_";
inline constexpr std::string_view kPairingRefreshTokenPrefix = vault::kPairingRefreshTokenPrefix;

static_assert(kPairingRequestIdPrefix.size() == 8 && kPairingAccessTokenPrefix.size() == 8 &&
              kPairingRefreshTokenPrefix.size() == 8);
static_assert(kPairingRequestIdPrefix != kPairingAccessTokenPrefix &&
              kPairingRequestIdPrefix != kPairingRefreshTokenPrefix &&
              kPairingAccessTokenPrefix != kPairingRefreshTokenPrefix);

// The only scopes a grant of this connection may carry (exact bytes).
inline constexpr std::array<std::string_view, 5> kPairingScopes{
    "desktop:bootstrap", "desktop:chat:read", "desktop:chat:write", "desktop:media:write", "desktop:context:read",
};

// What each conversation request of this connection needs of the fresh grant.
inline constexpr std::string_view kPairingChatWriteScope = "desktop:chat:write";
inline constexpr std::string_view kPairingMediaWriteScope = "desktop:media:write";
inline constexpr std::string_view kPairingContextReadScope = "desktop:context:read";

// Where the service's approval page lives on the pairing origin.
inline constexpr std::string_view kPairingApprovalPagePath = "/parear-dispositivo";

}  // namespace tavra::pairing
