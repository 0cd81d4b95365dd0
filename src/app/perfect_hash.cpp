/*
 * Gives each key of a fixed set its own table slot, and recomputes that slot at lookup. The
 * builder draws candidate hash keys, groups the hashed keys into buckets and searches, bucket by
 * bucket, for a displacement pair that sends the bucket's keys to free slots. Lookup repeats the
 * same hash and slot arithmetic, so a table built earlier stays usable only while both remain
 * unchanged.
 */
#include "app/perfect_hash.hpp"

#include <algorithm>
#include <numeric>
#include <set>

namespace tavra::app {
namespace {

struct KeyHashes {
    std::uint32_t g;
    std::uint32_t f1;
    std::uint32_t f2;
};

// One 128-bit hash supplies all three values: g chooses the bucket, f1 and f2 the slot within the
// table. The upper half of the second word goes unused.
KeyHashes hash_key_text(std::string_view key, std::uint64_t hash_key) noexcept {
    const auto hash =
        siphash13_128(std::span(reinterpret_cast<const std::uint8_t*>(key.data()), key.size()), 0, hash_key);
    return KeyHashes{static_cast<std::uint32_t>(hash.first >> 32), static_cast<std::uint32_t>(hash.first),
                     static_cast<std::uint32_t>(hash.second)};
}

std::size_t displaced_slot(const KeyHashes& hashes, DisplacementPair pair, std::size_t entry_count) noexcept {
    // With f1 = 7, f2 = 3, pair {2, 1} and 10 entries, the position is 1 + 14 + 3 = 18 and the
    // slot is 8. Since d1 multiplies f1, changing it can separate keys that collide under another
    // d1.
    const std::uint32_t position = pair.d2 + hashes.f1 * pair.d1 + hashes.f2;  // wraps modulo 2^32
    return position % entry_count;
}

// Keys per displacement pair on average; small buckets keep the search for displacements short.
constexpr std::size_t kKeysPerBucket = 5;

std::optional<PerfectHashIndex> try_hash_key(std::span<const std::string_view> keys, std::uint64_t hash_key) {
    const std::size_t entry_count = keys.size();
    // Rounds up, so 11 keys get 3 buckets and a non-empty set gets at least one.
    const std::size_t bucket_count = (entry_count + kKeysPerBucket - 1) / kKeysPerBucket;
    std::vector<KeyHashes> hashes;
    hashes.reserve(entry_count);
    std::vector<std::vector<std::size_t>> buckets(bucket_count);
    for (std::size_t i = 0; i < entry_count; ++i) {
        hashes.push_back(hash_key_text(keys[i], hash_key));
        buckets[hashes.back().g % bucket_count].push_back(i);
    }
    std::vector<std::size_t> bucket_order(bucket_count);
    std::iota(bucket_order.begin(), bucket_order.end(), std::size_t{0});
    // Large buckets are hardest to place, so they go first, while most slots are free. The stable
    // sort keeps ties in index order, which makes the result reproducible.
    std::stable_sort(bucket_order.begin(), bucket_order.end(),
                     [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

    PerfectHashIndex index;
    index.hash_key = hash_key;
    index.displacements.assign(bucket_count, DisplacementPair{0, 0});
    index.slot_of_key.assign(entry_count, 0);
    std::vector<bool> taken(entry_count, false);
    std::vector<std::size_t> slots;
    for (const std::size_t bucket : bucket_order) {
        // An empty bucket keeps the pair {0, 0}; an absent key may still select it at lookup.
        bool placed = buckets[bucket].empty();
        for (std::uint32_t d1 = 0; !placed && d1 < entry_count; ++d1) {
            for (std::uint32_t d2 = 0; !placed && d2 < entry_count; ++d2) {
                slots.clear();
                for (const std::size_t key : buckets[bucket]) {
                    const std::size_t slot = displaced_slot(hashes[key], DisplacementPair{d1, d2}, entry_count);
                    // A slot may be held by an earlier bucket or by another key of this one.
                    // Breaking off leaves slots shorter than the bucket, which the size check
                    // below reads as failure.
                    if (taken[slot] || std::find(slots.begin(), slots.end(), slot) != slots.end()) {
                        break;
                    }
                    slots.push_back(slot);
                }
                if (slots.size() == buckets[bucket].size()) {
                    index.displacements[bucket] = DisplacementPair{d1, d2};
                    for (std::size_t i = 0; i < slots.size(); ++i) {
                        taken[slots[i]] = true;
                        index.slot_of_key[buckets[bucket][i]] = slots[i];
                    }
                    placed = true;
                }
            }
        }
        if (!placed) {
            return std::nullopt;
        }
    }
    return index;
}

}  // namespace

std::optional<std::size_t> perfect_hash_slot(std::string_view key, std::uint64_t hash_key,
                                             std::span<const DisplacementPair> displacements,
                                             std::size_t entry_count) noexcept {
    // Both sizes serve as divisors below, so zero must be turned away here.
    if (displacements.empty() || entry_count == 0) {
        return std::nullopt;
    }
    const KeyHashes hashes = hash_key_text(key, hash_key);
    return displaced_slot(hashes, displacements[hashes.g % displacements.size()], entry_count);
}

std::optional<PerfectHashIndex> build_perfect_hash_index(std::span<const std::string_view> keys) {
    // Equal keys hash alike under any hash key, so they could never be separated and would use up
    // all the attempts.
    if (keys.empty() || std::set<std::string_view>(keys.begin(), keys.end()).size() != keys.size()) {
        return std::nullopt;
    }
    // splitmix64 from a fixed seed: reproducible builds, and a new candidate for each failure.
    std::uint64_t state = 0x7461767261617070ULL;
    for (int attempt = 0; attempt < 100'000; ++attempt) {
        state += 0x9e3779b97f4a7c15ULL;
        std::uint64_t candidate = state;
        candidate = (candidate ^ (candidate >> 30)) * 0xbf58476d1ce4e5b9ULL;
        candidate = (candidate ^ (candidate >> 27)) * 0x94d049bb133111ebULL;
        candidate ^= candidate >> 31;
        if (auto index = try_hash_key(keys, candidate)) {
            return index;
        }
    }
    return std::nullopt;
}

}  // namespace tavra::app
