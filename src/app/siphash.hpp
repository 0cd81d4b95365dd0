#pragma once

#include <cstdint>
#include <span>

namespace tavra::app {

struct SipHash128 {
    std::uint64_t first;   // the first 64-bit half of the 128-bit output
    std::uint64_t second;  // the second half
    bool operator==(const SipHash128&) const = default;
};

// 128-bit SipHash with `compression_rounds` rounds per message block and `finalization_rounds`
// rounds at the end, under the key (k0, k1).
[[nodiscard]] SipHash128 siphash128(std::span<const std::uint8_t> message, std::uint64_t k0, std::uint64_t k1,
                                    int compression_rounds, int finalization_rounds) noexcept;

// 64-bit SipHash, the original output width.
[[nodiscard]] std::uint64_t siphash64(std::span<const std::uint8_t> message, std::uint64_t k0, std::uint64_t k1,
                                      int compression_rounds, int finalization_rounds) noexcept;

// The asset index hashes keys with SipHash-1-3 under the key (0, hash key).
[[nodiscard]] inline SipHash128 siphash13_128(std::span<const std::uint8_t> message, std::uint64_t k0,
                                              std::uint64_t k1) noexcept {
    return siphash128(message, k0, k1, 1, 3);
}

}  // namespace tavra::app
