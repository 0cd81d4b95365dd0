/*
 * Checks how a query string becomes name and value pairs: split first, then decode, then repair
 * bytes that are not UTF-8. Order and repeated names are kept, and no input is refused; malformed
 * parts stay as text or turn into replacement characters.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/form_urlencoded.hpp"

using namespace tavra::core;

namespace {
using Pairs = std::vector<std::pair<std::string, std::string>>;
}

TEST(FormUrlencoded, SplitsDecodesAndKeepsOrder) {
    // Splitting comes before decoding, so "%3D%26=x" has the name "=&". The first '=' divides a
    // pair, which gives "a=1=2" the value "1=2". Empty pieces between '&' vanish, but a lone "="
    // is a pair of empty texts. In "%%41" the first '%' has no two hex digits and stays, then
    // "%41" becomes "A".
    const std::pair<std::string_view, Pairs> cases[] = {
        {"request=a&state=b&code=c", {{"request", "a"}, {"state", "b"}, {"code", "c"}}},
        {"", {}},
        {"&&=&", {{"", ""}}},
        {"a&b=", {{"a", ""}, {"b", ""}}},
        {"a=1=2", {{"a", "1=2"}}},
        {"k=1&k=2&j=3&k=4", {{"k", "1"}, {"k", "2"}, {"j", "3"}, {"k", "4"}}},
        {"a+b=c+d%20e", {{"a b", "c d e"}}},
        {"%2B=%2b&%3D%26=x", {{"+", "+"}, {"=&", "x"}}},
        {"a=%zz%4&b=%&c=%%41", {{"a", "%zz%4"}, {"b", "%"}, {"c", "%A"}}},
        {"?a=b", {{"?a", "b"}}},
        {"n%00=v%0a", {{std::string("n\0", 2), "v\n"}}},
        {"%C3%A9=%E2%82%AC", {{"\xC3\xA9", "\xE2\x82\xAC"}}},
        {"raw=\xC3\xA9", {{"raw", "\xC3\xA9"}}},
        {"bom=%EF%BB%BFx", {{"bom", "\xEF\xBB\xBFx"}}},
    };
    for (const auto& [query, expected] : cases) {
        EXPECT_EQ(parse_form_urlencoded(query), expected) << query;
    }
}

TEST(FormUrlencoded, BytesThatAreNotUtf8BecomeReplacementCharacters) {
    // Each maximal ill-formed subsequence becomes one U+FFFD; the byte that ended it is read again.
    const std::string fffd = "\xEF\xBF\xBD";
    // E2 82 is a good start cut short, so it counts as one. In E0 80 AF the 80 cannot follow E0,
    // so E0 ends alone and 80 and AF each fail again: three in all.
    const std::pair<std::string_view, std::string> cases[] = {
        {"v=%FF", fffd},
        {"v=%C3", fffd},
        {"v=%C3x", fffd + "x"},
        {"v=%E2%82", fffd},
        {"v=%E2%82x", fffd + "x"},
        {"v=%E2%82%C3%A9", fffd + "\xC3\xA9"},
        {"v=%C0%AF", fffd + fffd},                      // overlong: C0 is never a lead byte
        {"v=%E0%80%AF", fffd + fffd + fffd},            // overlong three-byte form
        {"v=%ED%A0%80", fffd + fffd + fffd},            // an encoded surrogate
        {"v=%F4%90%80%80", fffd + fffd + fffd + fffd},  // above U+10FFFF
        {"v=%F0%9F%98%80", "\xF0\x9F\x98\x80"},
        {"v=%F0%9F%98", fffd},
        {"v=\xFF%41", fffd + "A"},
    };
    for (const auto& [query, value] : cases) {
        // Comparing the whole list also shows that a bad value neither drops its pair nor adds
        // another.
        EXPECT_EQ(parse_form_urlencoded(query), (Pairs{{"v", value}})) << query;
    }
}
