#include "connection_shared/token_shape.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tavra::connection {
namespace {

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
        body[20] = bad;
        EXPECT_FALSE(is_prefixed_token(prefix + body, prefix)) << bad;
        EXPECT_FALSE(is_url_safe_token(body)) << bad;
    }
    EXPECT_TRUE(is_url_safe_token(kBody43));
    std::string non_ascii = kBody43.substr(0, 41) + "\xC3\xA9";  // 43 bytes, one character not ASCII
    EXPECT_FALSE(is_url_safe_token(non_ascii));
}

}  // namespace
}  // namespace tavra::connection
