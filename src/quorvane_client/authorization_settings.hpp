#pragma once

#include <string_view>

#include "secure_vault/refresh_token_shape.hpp"

namespace tavra::quorvane {

// The service marks each kind of item of this connection with its own 9-character prefix; the
// refresh-token prefix lives with the vault, which checks stored tokens against it.
inline constexpr std::string_view kRequestIdPrefix = "vorn_rq2_";
inline constexpr std::string_view kAccessTokenPrefix = "vorn_at2_";
inline constexpr std::string_view kRefreshTokenPrefix = vault::kConnectionRefreshTokenPrefix;
inline constexpr std::string_view kAuthorizationCodePrefix = "vorn_ac2_";

static_assert(kRequestIdPrefix.size() == 9 && kAccessTokenPrefix.size() == 9 && kRefreshTokenPrefix.size() == 9 &&
              kAuthorizationCodePrefix.size() == 9);
static_assert(kRequestIdPrefix != kAccessTokenPrefix && kRequestIdPrefix != kRefreshTokenPrefix &&
              kRequestIdPrefix != kAuthorizationCodePrefix && kAccessTokenPrefix != kRefreshTokenPrefix &&
              kAccessTokenPrefix != kAuthorizationCodePrefix && kRefreshTokenPrefix != kAuthorizationCodePrefix);

// Where the approval page and the callback link live.
inline constexpr std::string_view kApprovalPagePath = "/autorizar-vorn";
inline constexpr std::string_view kCallbackScheme = "vorn-quorvane";
inline constexpr std::string_view kCallbackHost = "auth";
inline constexpr std::string_view kCallbackPath = "/callback";

}  // namespace tavra::quorvane
