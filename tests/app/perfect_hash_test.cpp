/*
 * Pins the SipHash functions to known outputs and checks the perfect hash index. An index is built
 * from a set of keys, and perfect_hash_slot, given the index's hash key and displacements, must
 * then send each of those keys to the slot the index recorded for it. A set with no keys or with a
 * repeated key must give no index.
 */
#include "app/perfect_hash.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <set>
#include <string>
#include <vector>

namespace tavra::app {
namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::vector<std::uint8_t> counting_bytes(std::size_t length) {
    std::vector<std::uint8_t> bytes(length);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
    return bytes;
}

// The key bytes 00 to 0f read as two little-endian 64-bit words, so byte 00 is the lowest of the
// first word.
constexpr std::uint64_t kReferenceK0 = 0x0706050403020100ULL;
constexpr std::uint64_t kReferenceK1 = 0x0f0e0d0c0b0a0908ULL;

TEST(SipHash, MatchesTheReferenceVectors) {
    // SipHash-2-4, 64-bit, key 00..0f, message 00 01 02 ... of each length (the reference vectors).
    const std::vector<std::pair<std::size_t, std::uint64_t>> sip24 = {
        {0, 0x726fdb47dd0e0e31ULL}, {1, 0x74f839c593dc67fdULL}, {7, 0xab0200f58b01d137ULL},
        {8, 0x93f5f5799a932462ULL}, {9, 0x9e0082df0ba9e4b0ULL},
    };
    for (const auto& [length, expected] : sip24) {
        EXPECT_EQ(siphash64(counting_bytes(length), kReferenceK0, kReferenceK1, 2, 4), expected) << length;
    }
    // SipHash-1-3, 64-bit, zero key.
    EXPECT_EQ(siphash64(bytes_of("siphash"), 0, 0, 1, 3), 0x8264ceeccb16bcbeULL);
    EXPECT_EQ(siphash64(bytes_of("digest-sip_hash"), 0, 0, 1, 3), 0xce31007e34130c0aULL);
    EXPECT_EQ(siphash64(counting_bytes(64), 0, 0, 1, 3), 0x75e05fd5bbc870c6ULL);
    // 128-bit outputs for the empty message, key 00..0f.
    EXPECT_EQ(siphash128({}, kReferenceK0, kReferenceK1, 2, 4),
              (SipHash128{0xe6a825ba047f81a3ULL, 0x930255c71472f66dULL}));
    EXPECT_EQ(siphash13_128({}, kReferenceK0, kReferenceK1),
              (SipHash128{0xbea58827b2bc7ee7ULL, 0x013030dd6adb62fdULL}));
}

TEST(PerfectHash, PlacesEveryKeyOfAnySetOnItsOwnSlot) {
    for (std::size_t count : {1, 2, 4, 5, 6, 17, 64, 200}) {
        std::vector<std::string> texts;
        for (std::size_t i = 0; i < count; ++i) {
            texts.push_back("/assets/file-" + std::to_string(i * 7919) + (i % 2 ? ".js" : ".css"));
        }
        // The views are taken only once texts is complete, since a push_back that reallocates
        // could leave earlier views dangling.
        const std::vector<std::string_view> keys(texts.begin(), texts.end());
        const auto index = build_perfect_hash_index(keys);
        ASSERT_TRUE(index.has_value()) << count;
        // One displacement for every five keys, rounded up: 6 keys give (6 + 4) / 5 = 2, and 17
        // give 4.
        EXPECT_EQ(index->displacements.size(), (count + 4) / 5) << count;
        std::set<std::size_t> slots;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const auto slot = perfect_hash_slot(keys[i], index->hash_key, index->displacements, keys.size());
            ASSERT_TRUE(slot.has_value());
            EXPECT_EQ(*slot, index->slot_of_key[i]);
            slots.insert(*slot);
        }
        // A set drops duplicates, so a full count means no two keys share a slot.
        EXPECT_EQ(slots.size(), count);
        // The same keys always give the same index.
        EXPECT_EQ(build_perfect_hash_index(keys)->hash_key, index->hash_key);
    }
}

TEST(PerfectHash, RefusesEmptyOrRepeatedKeySets) {
    EXPECT_FALSE(build_perfect_hash_index({}).has_value());
    // Equal keys hash alike, so no displacement could part them.
    const std::vector<std::string_view> repeated = {"/a", "/b", "/a"};
    EXPECT_FALSE(build_perfect_hash_index(repeated).has_value());
    // With no displacements there is nothing to place the key by, so the answer is empty even for
    // a table of four.
    EXPECT_FALSE(perfect_hash_slot("/a", 1, {}, 4).has_value());
}

}  // namespace
}  // namespace tavra::app
