/*
 * Checks both base64 alphabets, the padded standard one and the unpadded URL-safe one, by encoding
 * and decoding known pairs and by listing the texts each decoder must refuse. Refusal is an empty
 * optional, which differs from a decoded empty text.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/base64.hpp"

using namespace tavra::core;

namespace {
std::string text_of(const std::optional<std::vector<std::uint8_t>>& bytes) {
    // The marker keeps a refusal apart from an empty result; without it the "" vector would pass
    // even if decoding failed.
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<refused>");
}
}  // namespace

TEST(Base64, Rfc4648VectorsRoundTripInBothAlphabets) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (auto [plain, padded] : vectors) {
        EXPECT_EQ(base64_encode(as_bytes(plain)), padded);
        EXPECT_EQ(text_of(base64_decode(padded)), plain);
        std::string unpadded(padded);
        // "Zg==" has its last other character at index 1, so erasing starts at 2. For "" the
        // search gives npos, and npos + 1 wraps to 0, which erases nothing.
        unpadded.erase(unpadded.find_last_not_of('=') + 1);
        EXPECT_EQ(base64url_encode(as_bytes(plain)), unpadded);
        EXPECT_EQ(text_of(base64url_decode(unpadded)), plain);
    }
    // The 24 bits split into 62, 63, 62, 63, the two values on which the alphabets differ.
    const std::uint8_t high[] = {0xFB, 0xFF, 0xBF};
    EXPECT_EQ(base64url_encode(high), "-_-_");
    EXPECT_EQ(base64_encode(high), "+/+/");
}

TEST(Base64, UrlSafeDecodingIsStrictAndCanonical) {
    const char* refused[] = {
        "Zg==",   // padding
        "Zm8=",   // padding
        "Zm9v+",  // standard alphabet character
        "Zm9/",   // standard alphabet character
        "Zm 9v",  // white space
        "Zh",     // non-zero spare bits: canonical is "Zg"
        "Zm9",    // spare bits set: canonical is "Zm8"
        "Z",      // lone character in the last group
        "Zm9vY",  // lone character in the last group
    };
    for (const char* text : refused) EXPECT_FALSE(base64url_decode(text)) << text;
    EXPECT_TRUE(base64url_decode("Zm8"));
}

TEST(Base64, StandardDecodingRequiresCanonicalPadding) {
    // In order: no padding, half of it, spare bits set, the other alphabet, and padding before the
    // end of the text.
    for (const char* text : {"Zg", "Zg=", "Zh==", "Zm9v-_", "Zg==Zg=="}) EXPECT_FALSE(base64_decode(text)) << text;
    // The explicit length keeps the two leading NULs, which would otherwise leave an empty string.
    const std::string nul_bytes("\0\0\xFF", 3);
    EXPECT_EQ(text_of(base64_decode(base64_encode(as_bytes(nul_bytes)))), nul_bytes);
}
