/*
 * Checks key derivation and signing against published Ed25519 vectors, then seed handling and the
 * UTF-16 text coding that stored records use. Expected values start as hex and are turned into
 * bytes or base64url by the support helpers, so both sides compare in the form the key hands out.
 * The coding tests run each good text both ways and give the decoder byte sequences that it has to
 * refuse.
 */
#include "secure_vault/signing_key.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "secure_vault/utf16le.hpp"
#include "vault_test_support.hpp"

namespace tavra::vault {
namespace {

using testing::base64url_of_hex;
using testing::from_hex;

// All values are hex text, two digits a byte, so an empty message is an empty string.
struct Rfc8032Vector {
    const char* name;
    std::string_view seed;
    std::string_view public_key;
    std::string_view message;
    std::string_view signature;
};

// RFC 8032 section 7.1: TEST 1, TEST 2, TEST 3 and TEST SHA(abc).
const Rfc8032Vector kVectors[] = {
    {"empty message", "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe246"
     "5"
     "5141438e7a100b"},
    {"one byte", "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aee"
     "b00d291612bb0c00"},
    {"two bytes", "c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28d"
     "c027beceea1ec40a"},
    {"SHA-512 of abc", "833fe62409237b9d62ec77587520911e9a759cec1d19755b7da901b96dca3d42",
     "ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2"
     "a"
     "9ac94fa54ca49f",
     "dc2a4459e7369633a52b1bf277839a00201009a3efbf3ecb69bea2186c26b58909351fc9ac90b3ecfdfbc7c66431e0303dca179c138ac17a"
     "d9bef1177331a704"},
};

TEST(SigningKey, MatchesRfc8032Vectors) {
    for (const auto& vector : kVectors) {
        SCOPED_TRACE(vector.name);
        const auto seed = from_hex(vector.seed);
        // Has to stop the test here: the fixed-size span below reads kSeedBytes bytes from this
        // buffer, and from_hex answers bad hex with an empty vector.
        ASSERT_EQ(seed.size(), kSeedBytes);
        const SigningKey key =
            SigningKey::from_seed(std::span<const std::uint8_t, kSeedBytes>(seed.data(), kSeedBytes));
        EXPECT_EQ(key.public_key_base64url(), base64url_of_hex(vector.public_key));
        const std::string signature = key.sign_base64url(from_hex(vector.message));
        // A signature is 64 bytes, or 512 bits; at 6 bits a character that takes 86 characters,
        // without padding.
        EXPECT_EQ(signature.size(), 86u);
        EXPECT_EQ(signature, base64url_of_hex(vector.signature));
        EXPECT_TRUE(std::equal(key.seed().begin(), key.seed().end(), seed.begin()));
    }
}

// Moving must carry the key over and wipe the source at once, not when the source is destroyed, so
// the test reads the source after the move.
TEST(SigningKey, MoveLeavesNoSecretInTheSource) {
    const auto seed = from_hex(kVectors[0].seed);
    SigningKey source = SigningKey::from_seed(std::span<const std::uint8_t, kSeedBytes>(seed.data(), kSeedBytes));
    const SigningKey target = std::move(source);
    EXPECT_EQ(target.public_key_base64url(), base64url_of_hex(kVectors[0].public_key));
    // The moved-from key is left for the destructor only; its seed bytes must already be gone.
    const auto left = source.seed();
    EXPECT_TRUE(std::all_of(left.begin(), left.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(RandomSeed, DrawsDistinctSeeds) {
    std::array<std::uint8_t, kSeedBytes> a{};
    std::array<std::uint8_t, kSeedBytes> b{};
    // Both arrays start as zeros, so draws that reported success without writing would leave them
    // equal and fail the comparison below.
    ASSERT_TRUE(draw_random_seed(a));
    ASSERT_TRUE(draw_random_seed(b));
    EXPECT_NE(a, b);
}

TEST(Utf16le, EncodesCodeUnitsLowByteFirst) {
    struct Case {
        std::string_view utf8;
        std::vector<std::uint8_t> bytes;
    };
    // The pair for U+1F600 comes from 0x1F600 - 0x10000 = 0xF600: the upper ten bits, 0x3D, give
    // 0xD83D and the lower ten, 0x200, give 0xDE00, each stored low byte first. The NUL case
    // passes its length because a view built from the bare literal would end at the NUL and be
    // empty.
    const Case cases[] = {
        {"", {}},
        {"A:", {0x41, 0x00, 0x3A, 0x00}},
        {"\xC3\xA9", {0xE9, 0x00}},                              // U+00E9
        {"\xE2\x82\xAC", {0xAC, 0x20}},                          // U+20AC
        {"\xF0\x9F\x98\x80", {0x3D, 0xD8, 0x00, 0xDE}},          // U+1F600, a surrogate pair
        {std::string_view("\0x", 2), {0x00, 0x00, 0x78, 0x00}},  // NUL is a character like any other
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.utf8));
        EXPECT_EQ(encode_utf16le(c.utf8), c.bytes);
        std::string back;
        // Decoding the expected bytes, not the encoder's output, keeps an error made alike in both
        // directions from cancelling out.
        ASSERT_TRUE(decode_utf16le(c.bytes, back));
        EXPECT_EQ(back, c.utf8);
    }
}

TEST(Utf16le, RefusesOddLengthAndUnpairedSurrogates) {
    // A high surrogate, 0xD800 to 0xDBFF, counts only with a low one, 0xDC00 to 0xDFFF, right
    // after it. In the fifth case the last two units do form a pair, yet the first high surrogate
    // stays alone, so the whole text is refused.
    const std::vector<std::vector<std::uint8_t>> bad = {
        {0x41},                                // odd length
        {0x41, 0x00, 0x42},                    // odd length
        {0x3D, 0xD8},                          // high surrogate at the end
        {0x3D, 0xD8, 0x41, 0x00},              // high surrogate before a plain unit
        {0x3D, 0xD8, 0x3D, 0xD8, 0x00, 0xDE},  // two high surrogates
        {0x00, 0xDE, 0x41, 0x00},              // low surrogate alone
    };
    for (const auto& bytes : bad) {
        std::string text;
        EXPECT_FALSE(decode_utf16le(bytes, text)) << ::testing::PrintToString(bytes);
    }
}

}  // namespace
}  // namespace tavra::vault
