/*
 * Compares SHA-256 results with published vectors, as raw bytes and as URL-safe text.
 */
#include <gtest/gtest.h>

#include "core/base64.hpp"
#include "core/digest.hpp"

using namespace tavra::core;

TEST(Sha256, KnownDigestsAsUrlSafeText) {
    // FIPS 180-2 vectors, re-encoded as unpadded URL-safe base64.
    EXPECT_EQ(sha256_base64url(as_bytes("")), "47DEQpj8HBSa-_TImW-5JCeuQeRkm5NMpJWZG3hSuFU");
    EXPECT_EQ(sha256_base64url(as_bytes("abc")), "ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0");
    const Sha256Digest d = sha256(as_bytes("abc"));
    // The first and last bytes together show that the raw digest is in the standard order.
    EXPECT_EQ(d[0], 0xBA);
    EXPECT_EQ(d[31], 0xAD);
    // 32 bytes always give 43 characters without padding, whatever the input.
    EXPECT_EQ(sha256_base64url(as_bytes("rt1_anything")).size(), 43u);
}
