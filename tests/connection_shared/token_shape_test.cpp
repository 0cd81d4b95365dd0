/*
 * Checks the shape rules for tokens and challenges at their edges: length, prefix, alphabet and,
 * for challenges, the spare bits of the last character. The tests share one 43-character body and
 * damage it in one place at a time.
 */
#include "connection_shared/token_shape.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/base64.hpp"

namespace tavra::connection {
namespace {

// 26 + 11 + 2 + 4 = 43 characters, the unpadded base64url length of 32 bytes, with both special
// characters of that alphabet in it.
const std::string kBody43 = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJK-_0123";

TEST(TokenShapes, PrefixedAndUrlSafe) {
    const std::string prefix = "vorn_at2_";
    EXPECT_TRUE(is_prefixed_token(prefix + kBody43, prefix));
    EXPECT_FALSE(is_prefixed_token(prefix + kBody43.substr(1), prefix)) << "42 after the prefix";
    EXPECT_FALSE(is_prefixed_token(prefix + kBody43 + "a", prefix)) << "44 after the prefix";
    EXPECT_FALSE(is_prefixed_token("vorn_", prefix)) << "shorter than the prefix";
    EXPECT_FALSE(is_prefixed_token("vorn_rt2_" + kBody43, prefix)) << "another prefix";
    for (const char bad : {'=', '+', '/', '.', ' '}) {
        std::string body = kBody43;
        // The length stays 43, so the character alone can cause the refusal.
        body[20] = bad;
        EXPECT_FALSE(is_prefixed_token(prefix + body, prefix)) << bad;
        EXPECT_FALSE(is_url_safe_token(body)) << bad;
    }
    EXPECT_TRUE(is_url_safe_token(kBody43));
    std::string non_ascii = kBody43.substr(0, 41) + "\xC3\xA9";  // 43 bytes, one character not ASCII
    EXPECT_FALSE(is_url_safe_token(non_ascii));
}

// Signable exactly when the 32 bytes decode: every possible last character against the decoder.
TEST(TokenShapes, SignableChallengeIsACanonicalEncodingOf32Bytes) {
    // 43 characters carry 258 bits for 256 bits of data, so the two lowest bits of the last one
    // must be zero. 'A' (0) and 'E' (4) qualify, 'B' (1) does not.
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    for (const char last : alphabet) {
        const std::string challenge = kBody43.substr(0, 42) + last;
        const auto bytes = core::base64url_decode(challenge);
        EXPECT_EQ(is_signable_challenge(challenge), bytes && bytes->size() == 32) << last;
    }
    EXPECT_FALSE(is_signable_challenge(kBody43.substr(1)));
    // Here the length is right and the padding sign is what fails.
    EXPECT_FALSE(is_signable_challenge(kBody43.substr(0, 42) + "="));
}

}  // namespace
}  // namespace tavra::connection
