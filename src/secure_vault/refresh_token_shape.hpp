#pragma once

#include <string_view>

namespace tavra::vault {

// The fixed prefixes of the service's refresh tokens. They are part of the service contract and
// are shared with the grant checks of both connections.
inline constexpr std::string_view kConnectionRefreshTokenPrefix = "vorn_rt2_";  // authorization connection
inline constexpr std::string_view kPairingRefreshTokenPrefix = "vrn_rt1_";      // device pairing connection

// The prefix followed by exactly 43 characters of A-Z a-z 0-9 - _ (52 characters in all).
[[nodiscard]] bool is_connection_refresh_token(std::string_view text) noexcept;
// The prefix followed by exactly 43 characters of A-Z a-z 0-9 - _ (51 characters in all).
[[nodiscard]] bool is_pairing_refresh_token(std::string_view text) noexcept;

}  // namespace tavra::vault
