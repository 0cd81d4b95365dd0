#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace tavra::vault {

inline constexpr std::size_t kSeedBytes = 32;

// An Ed25519 signing key (RFC 8032) made from a 32-byte seed. Its secret bytes are wiped when it
// goes, and a move leaves none behind in the source.
class SigningKey {
public:
    [[nodiscard]] static SigningKey from_seed(std::span<const std::uint8_t, kSeedBytes> seed) noexcept;

    SigningKey(SigningKey&& other) noexcept;
    SigningKey& operator=(SigningKey&& other) noexcept;
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;
    ~SigningKey();

    [[nodiscard]] std::span<const std::uint8_t, kSeedBytes> seed() const noexcept;
    [[nodiscard]] const std::array<std::uint8_t, 32>& public_key() const noexcept { return public_key_; }
    // Base64url, no padding: 43 characters.
    [[nodiscard]] std::string public_key_base64url() const;
    // The deterministic 64-byte signature of `message` as base64url, no padding: 86 characters.
    [[nodiscard]] std::string sign_base64url(std::span<const std::uint8_t> message) const;

private:
    SigningKey() = default;

    std::array<std::uint8_t, 64> secret_key_{};  // the seed, then the public key
    std::array<std::uint8_t, 32> public_key_{};
};

// Fills `seed` from the operating system's random source. False only when the crypto library
// cannot start, in which case no key must be made.
[[nodiscard]] bool draw_random_seed(std::span<std::uint8_t, kSeedBytes> seed) noexcept;

}  // namespace tavra::vault
