#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "app/siphash.hpp"

namespace tavra::app {

struct DisplacementPair {
    std::uint32_t d1;
    std::uint32_t d2;
    bool operator==(const DisplacementPair&) const = default;
};

// Where a key would sit in a table of `entry_count` entries indexed by (hash_key, displacements):
// the SipHash-1-3 of the key under (0, hash_key) picks a displacement pair with the upper half of
// its first word, and the pair spreads the key's two lower words over the entries. Nothing when
// there are no displacement pairs or no entries.
[[nodiscard]] std::optional<std::size_t> perfect_hash_slot(std::string_view key, std::uint64_t hash_key,
                                                           std::span<const DisplacementPair> displacements,
                                                           std::size_t entry_count) noexcept;

struct PerfectHashIndex {
    std::uint64_t hash_key = 0;
    std::vector<DisplacementPair> displacements;
    // slot_of_key[i] is the table position of keys[i]; the positions are a permutation.
    std::vector<std::size_t> slot_of_key;
};

// Finds an index for a set of distinct keys, trying hash keys from a fixed sequence so the same
// keys always give the same index. Nothing for an empty set or repeated keys.
[[nodiscard]] std::optional<PerfectHashIndex> build_perfect_hash_index(std::span<const std::string_view> keys);

}  // namespace tavra::app
