#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavra::core {

// URL-safe alphabet, no padding: keys, challenges, signatures, verifiers and digests.
[[nodiscard]] std::string base64url_encode(std::span<const std::uint8_t> bytes);
// Refuses "=", characters outside the alphabet and any text that is not the canonical encoding
// of its bytes (non-zero spare bits, a lone character in the last group).
[[nodiscard]] std::optional<std::vector<std::uint8_t>> base64url_decode(std::string_view text);

// Standard alphabet with padding: inline attachment bytes.
[[nodiscard]] std::string base64_encode(std::span<const std::uint8_t> bytes);
[[nodiscard]] std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

inline std::span<const std::uint8_t> as_bytes(std::string_view s) noexcept {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace tavra::core
