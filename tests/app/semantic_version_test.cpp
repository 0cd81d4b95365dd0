/*
 * Checks how version texts are parsed, refused and ordered. Accepted texts are compared part by
 * part and once written back to text, and refused ones must name the exact error. Ordering is
 * tested on a list sorted by hand, whose neighbours are parsed and compared in both directions.
 */
#include "app/semantic_version.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavra::app {
namespace {

// For texts that must parse. EXPECT_TRUE does not stop the test, so a failure is recorded and a
// default version returned instead of reading a value that is not there.
SemanticVersion version(const std::string& text) {
    auto parsed = parse_semantic_version(text);
    EXPECT_TRUE(parsed.ok()) << text;
    return parsed.ok() ? *parsed : SemanticVersion{};
}

TEST(SemanticVersion, ParsesEveryPart) {
    EXPECT_EQ(version("2.4.19"), (SemanticVersion{2, 4, 19, "", ""}));
    EXPECT_EQ(version("1.0.0-rc.1+build.007"), (SemanticVersion{1, 0, 0, "rc.1", "build.007"}));
    // 0a may begin with a zero because it is not purely numeric, unlike the beta.01 refused below.
    EXPECT_EQ(version("0.0.0-0a.x-y"), (SemanticVersion{0, 0, 0, "0a.x-y", ""}));
    // The largest value that 64 bits hold; one more is NumberTooLarge in the next test.
    EXPECT_EQ(version("18446744073709551615.0.0").major, UINT64_MAX);
    EXPECT_EQ(to_string(version("1.0.0-rc.1+build.007")), "1.0.0-rc.1+build.007");
}

TEST(SemanticVersion, RefusesWhatTheGrammarDoesNot) {
    const std::vector<std::pair<std::string, SemanticVersionError>> cases = {
        {"", SemanticVersionError::Malformed},
        {"2.4", SemanticVersionError::Malformed},
        {"2.4.19.1", SemanticVersionError::Malformed},
        {"v2.4.20", SemanticVersionError::Malformed},
        {" 2.4.19", SemanticVersionError::Malformed},
        {"2.4.19 ", SemanticVersionError::Malformed},
        {"2.4.x", SemanticVersionError::Malformed},
        {"2.4.19-", SemanticVersionError::Malformed},
        {"2.4.19-beta..1", SemanticVersionError::Malformed},
        {"2.4.19+", SemanticVersionError::Malformed},
        {"2.4.19-beta_1", SemanticVersionError::Malformed},
        {"2.4.-1", SemanticVersionError::Malformed},
        {"02.4.19", SemanticVersionError::LeadingZero},
        {"2.4.019", SemanticVersionError::LeadingZero},
        {"2.4.19-beta.01", SemanticVersionError::LeadingZero},
        {"18446744073709551616.0.0", SemanticVersionError::NumberTooLarge},
    };
    for (const auto& [text, error] : cases) {
        const auto parsed = parse_semantic_version(text);
        ASSERT_FALSE(parsed.ok()) << text;
        EXPECT_EQ(parsed.error(), error) << text;
    }
    // Leading zeros are allowed in build identifiers.
    EXPECT_TRUE(parse_semantic_version("2.4.19+001").ok());
}

TEST(SemanticVersion, OrdersByPrecedence) {
    const std::vector<std::string> ascending = {
        "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",    "1.0.0-beta.2",   "1.0.0-beta.11",
        "1.0.0-rc.1",  "1.0.0",         "1.0.0+build",      "1.0.0+build.2", "1.0.0+build.11", "1.0.1",
        "1.1.0",       "2.4.18",        "2.4.19-beta",      "2.4.19",        "2.4.20",         "10.0.0",
    };
    // Only neighbours are compared, so a new entry has to go at its exact place in the list. Build
    // parts count in this order too: 1.0.0 sorts below 1.0.0+build, and build.2 below build.11.
    for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
        EXPECT_LT(version(ascending[i]), version(ascending[i + 1])) << ascending[i] << " < " << ascending[i + 1];
        EXPECT_GT(version(ascending[i + 1]), version(ascending[i]));
    }
    EXPECT_EQ(version("2.4.19") <=> version("2.4.19"), std::strong_ordering::equal);
    // Numeric identifiers compare by value, not by text, however long.
    EXPECT_LT(version("1.0.0-99999999999999999999"), version("1.0.0-100000000000000000000"));
    // The numeric values are equal here, so the extra zero has to decide, and the text that has it
    // sorts later.
    EXPECT_LT(version("1.0.0+1"), version("1.0.0+01"));
}

}  // namespace
}  // namespace tavra::app
