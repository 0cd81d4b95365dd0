/*
 * Computes keyed SipHash values of 64 or 128 bits. Both widths absorb the message into a four-word
 * state, run finalization rounds and fold the state into one word; the wide form then continues
 * from that state for a second word. Different constants are mixed in for each width, so the first
 * wide word is not the 64-bit hash.
 */
#include "app/siphash.hpp"

#include <bit>

namespace tavra::app {
namespace {

struct SipState {
    std::uint64_t v0, v1, v2, v3;

    void round() noexcept {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }

    void rounds(int count) noexcept {
        for (int i = 0; i < count; ++i) {
            round();
        }
    }

    // The block enters v3 before the rounds and v0 after them; the order affects every later
    // result.
    void absorb(std::uint64_t block, int compression_rounds) noexcept {
        v3 ^= block;
        rounds(compression_rounds);
        v0 ^= block;
    }

    [[nodiscard]] std::uint64_t fold() const noexcept { return v0 ^ v1 ^ v2 ^ v3; }
};

// Assembling byte by byte gives the same value on any byte order and needs no alignment, but eight
// bytes must be readable.
std::uint64_t load_le64(const std::uint8_t* bytes) noexcept {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

SipState absorb_message(std::span<const std::uint8_t> message, std::uint64_t k0, std::uint64_t k1,
                        int compression_rounds, bool wide) noexcept {
    SipState state{0x736f6d6570736575ULL ^ k0, 0x646f72616e646f6dULL ^ k1, 0x6c7967656e657261ULL ^ k0,
                   0x7465646279746573ULL ^ k1};
    if (wide) {
        state.v1 ^= 0xee;
    }
    const std::size_t whole = message.size() / 8 * 8;
    for (std::size_t offset = 0; offset < whole; offset += 8) {
        state.absorb(load_le64(message.data() + offset), compression_rounds);
    }
    // The top byte holds the length modulo 256 and the at most seven leftover bytes fill the lower
    // ones. For 19 bytes, whole is 16 and three bytes join the 19 here. This block is absorbed
    // even when nothing is left over, so an empty message still gets one.
    std::uint64_t last = static_cast<std::uint64_t>(message.size()) << 56;
    for (std::size_t i = whole; i < message.size(); ++i) {
        last |= static_cast<std::uint64_t>(message[i]) << (8 * (i - whole));
    }
    state.absorb(last, compression_rounds);
    return state;
}

}  // namespace

SipHash128 siphash128(std::span<const std::uint8_t> message, std::uint64_t k0, std::uint64_t k1, int compression_rounds,
                      int finalization_rounds) noexcept {
    SipState state = absorb_message(message, k0, k1, compression_rounds, true);
    state.v2 ^= 0xee;
    state.rounds(finalization_rounds);
    const std::uint64_t first = state.fold();
    state.v1 ^= 0xdd;
    state.rounds(finalization_rounds);
    return SipHash128{first, state.fold()};
}

std::uint64_t siphash64(std::span<const std::uint8_t> message, std::uint64_t k0, std::uint64_t k1,
                        int compression_rounds, int finalization_rounds) noexcept {
    SipState state = absorb_message(message, k0, k1, compression_rounds, false);
    state.v2 ^= 0xff;
    state.rounds(finalization_rounds);
    return state.fold();
}

}  // namespace tavra::app
