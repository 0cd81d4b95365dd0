#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace tavra::core {

using Sha256Digest = std::array<std::uint8_t, 32>;

[[nodiscard]] Sha256Digest sha256(std::span<const std::uint8_t> bytes) noexcept;

// URL-safe unpadded base64 of the SHA-256 digest: always 43 characters.
[[nodiscard]] std::string sha256_base64url(std::span<const std::uint8_t> bytes);

}  // namespace tavra::core
