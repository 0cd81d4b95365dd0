#pragma once

#include <cstddef>
#include <string_view>

namespace tavra::connection {

// Exactly 43 characters of A-Z a-z 0-9 - _ (bytes; nothing outside ASCII is URL-safe).
[[nodiscard]] bool is_url_safe_token(std::string_view text) noexcept;
// A URL-safe token that is the canonical unpadded encoding of 32 bytes, as a server challenge must be
// for the device key to sign it: its last character's two spare bits are zero.
[[nodiscard]] bool is_signable_challenge(std::string_view text) noexcept;
// `prefix` byte for byte, then exactly `body_length` URL-safe characters.
[[nodiscard]] bool is_prefixed_url_safe(std::string_view text, std::string_view prefix,
                                        std::size_t body_length) noexcept;
// `prefix` byte for byte, then exactly 43 URL-safe characters.
[[nodiscard]] bool is_prefixed_token(std::string_view text, std::string_view prefix) noexcept;

}  // namespace tavra::connection
