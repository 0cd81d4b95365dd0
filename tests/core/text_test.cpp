#include <gtest/gtest.h>

#include <string>

#include "core/text.hpp"

using namespace tavra::core;
using namespace std::string_literals;

TEST(Utf8Validation, AcceptsWellFormedTextIncludingNul) {
    for (const std::string& s : {""s, "plain"s, "a\0b"s, "olá, conexão"s, "\xE2\x82\xAC"s, "\xF0\x9F\x98\x80"s,
                                 "\xEF\xBF\xBF"s, "\xF4\x8F\xBF\xBF"s, "\xED\x9F\xBF"s, std::string(100, 'x') + "ç"}) {
        EXPECT_TRUE(is_valid_utf8(s)) << s;
    }
}

TEST(Utf8Validation, RefusesOverlongSurrogatesAndOutOfRange) {
    struct Case {
        std::string bytes;
        const char* why;
    };
    const Case cases[] = {
        {"\xC0\x80", "overlong NUL"},
        {"\xC1\xBF", "overlong two-byte"},
        {"\xE0\x80\xAF", "overlong three-byte"},
        {"\xF0\x8F\xBF\xBF", "overlong four-byte"},
        {"\xED\xA0\x80", "high surrogate"},
        {"\xED\xBF\xBF", "low surrogate"},
        {"\xF4\x90\x80\x80", "above U+10FFFF"},
        {"\xF5\x80\x80\x80", "invalid lead"},
        {"\x80", "lone continuation"},
        {"abc\xE2\x82", "truncated at end"},
        {"\xE2\x28\xA1", "bad continuation"},
        {"12345678\xFF", "invalid byte after an ASCII word"},
    };
    for (const Case& c : cases) EXPECT_FALSE(is_valid_utf8(c.bytes)) << c.why;
}

TEST(UnicodeWhiteSpace, TrimsTheWholePropertyButNothingElse) {
    EXPECT_EQ(trim_unicode_white_space(" \t\n\v\f\r olá \xC2\x85\xC2\xA0"), "olá");
    EXPECT_EQ(trim_unicode_white_space("\xE1\x9A\x80\xE2\x80\x80x\xE2\x80\xAF\xE3\x80\x80"), "x");
    EXPECT_EQ(trim_unicode_white_space("\xE2\x80\xA8\xE2\x80\xA9"), "");
    // Zero-width space and BOM are not White_Space.
    EXPECT_EQ(trim_unicode_white_space("\xE2\x80\x8Bx\xEF\xBB\xBF"), "\xE2\x80\x8Bx\xEF\xBB\xBF");
    EXPECT_EQ(trim_unicode_white_space("a b"), "a b");
    int count = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) count += is_unicode_white_space(c);
    EXPECT_EQ(count, 25);
}

TEST(Utf8CodePoints, CountsCharactersNotBytes) {
    EXPECT_EQ(utf8_code_point_count("ação"), 4u);
    EXPECT_EQ(utf8_code_point_count("\xF0\x9F\x98\x80"
                                    "a"),
              2u);
}
