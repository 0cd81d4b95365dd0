/*
 * Checks the steps that lead from an endpoint template to a decision on whether to update, on text
 * alone and without a network. Placeholders in the template are filled to give an address, a
 * release description is read from JSON into versions, dates and packages, and decide_update
 * compares it with the running version and picks a package. The decision tests build their
 * releases by reading JSON first, so they depend on the reader as well. The running version is
 * 2.4.19 throughout and the one platform key is linux-x86_64.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "updater/release_description.hpp"
#include "updater/release_endpoint.hpp"
#include "updater/update_decision.hpp"

namespace tavra::updater {
namespace {

// The parsed value is taken without a check, so this is for literals known to be valid semantic
// versions.
app::SemanticVersion version(std::string_view text) { return *app::parse_semantic_version(text); }

const app::SemanticVersion kRunning = version("2.4.19");
constexpr std::array<std::string_view, 1> kKeys{"linux-x86_64"};

TEST(ReleaseEndpoint, FillsPlainAndPercentEncodedPlaceholdersAndTakesHttpsOnly) {
    // The order is current version, target, architecture and bundle type, as the filled addresses
    // below show.
    const EndpointValues values{"2.4.19", "linux", "x86_64", "deb"};
    EXPECT_EQ(
        fill_endpoint_template("https://h.test/r/{{target}}/{{arch}}/{{current_version}}?k={{bundle_type}}", values),
        "https://h.test/r/linux/x86_64/2.4.19?k=deb");
    // %7B and %7D are the percent-encoded braces, so a template whose braces were encoded on the
    // way must give the same address as a plain one.
    EXPECT_EQ(fill_endpoint_template("https://h.test/r/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D/%7B%7Bcurrent_version%7D%7D",
                                     values),
              "https://h.test/r/linux/x86_64/2.4.19");
    EXPECT_EQ(release_endpoint_address("https://desktop.quorvane.com/api/desktop/releases/v1/{{target}}/{{arch}}/"
                                       "{{current_version}}",
                                       values),
              "https://desktop.quorvane.com/api/desktop/releases/v1/linux/x86_64/2.4.19");
    // The address is judged after filling: plain http is refused, and so is a template that
    // becomes linux/x, which has no scheme.
    EXPECT_EQ(release_endpoint_address("http://h.test/{{target}}", values), std::nullopt);
    EXPECT_EQ(release_endpoint_address("{{target}}/x", values), std::nullopt);
}

TEST(ReleaseDescription, ReadsTheKnownKeysAndIgnoresOthers) {
    // The unknown keys sit at two levels, extra at the top and size inside a platform entry, and
    // the nested value in extra must be skipped whole.
    const auto read = read_release_description(
        R"({"version":"v2.4.20","notes":"Correções","pub_date":"2026-03-01T12:00:00Z","extra":{"a":[1]},)"
        R"("platforms":{"windows-x86_64":{"url":"https://a.test/w","signature":"s1"},)"
        R"("linux-x86_64":{"url":"https://a.test/l","signature":"s2","size":3}},"url":"https://a.test/top"})");
    ASSERT_TRUE(read.ok());
    // The leading v is dropped from the stored text too, not just for parsing.
    EXPECT_EQ(read->version_text, "2.4.20");
    EXPECT_EQ(read->version, version("2.4.20"));
    EXPECT_EQ(read->notes, "Correções");
    EXPECT_EQ(read->pub_date, "2026-03-01T12:00:00Z");
    ASSERT_TRUE(read->platforms);
    ASSERT_EQ(read->platforms->size(), 2U);
    // Platforms keep the order in which the description lists them, so linux-x86_64 is at index 1.
    EXPECT_EQ((*read->platforms)[1].first, "linux-x86_64");
    EXPECT_EQ((*read->platforms)[1].second.signature, "s2");
    EXPECT_EQ(read->url, "https://a.test/top");
    // The version may come under name instead of version, and more than one leading v is dropped.
    // The pre-release and build parts are kept.
    EXPECT_EQ(read_release_description(R"({"name":"vv3.0.0-rc.1+b7"})")->version, version("3.0.0-rc.1+b7"));
}

TEST(ReleaseDescription, RefusesWhatIsNotADescription) {
    // The failures fall into groups. Broken JSON, text after the object, wrong types, repeated
    // keys, version together with name, and a platform entry without a signature are all
    // NotADescription. A sound object then fails for a version that is absent, a version that does
    // not parse, or a date that does not exist, such as 30 February. An upper case V is not
    // dropped as v is, so V2.4.20 is a bad version.
    const struct {
        const char* body;
        ReleaseReadFailure failure;
    } cases[] = {
        {"", ReleaseReadFailure::NotADescription},
        {"[]", ReleaseReadFailure::NotADescription},
        {R"({"version":"2.4.20"} x)", ReleaseReadFailure::NotADescription},
        {R"({"version":2})", ReleaseReadFailure::NotADescription},
        {R"({"version":"2.4.20","name":"2.4.20"})", ReleaseReadFailure::NotADescription},
        {R"({"version":"2.4.20","version":"2.4.21"})", ReleaseReadFailure::NotADescription},
        {R"({"version":"2.4.20","platforms":[]})", ReleaseReadFailure::NotADescription},
        {R"({"version":"2.4.20","platforms":{"linux-x86_64":{"url":"u"}}})", ReleaseReadFailure::NotADescription},
        {R"({"version":"2.4.20","platforms":{"a":{"url":"u","signature":"s"},"a":{"url":"u","signature":"s"}}})",
         ReleaseReadFailure::NotADescription},
        {R"({"notes":"x"})", ReleaseReadFailure::MissingVersion},
        {R"({"version":"2.4"})", ReleaseReadFailure::BadVersion},
        {R"({"version":"V2.4.20"})", ReleaseReadFailure::BadVersion},
        {R"({"version":"2.4.20","pub_date":"2026-02-30T12:00:00Z"})", ReleaseReadFailure::BadDate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const auto read = read_release_description(c.body);
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error(), c.failure);
    }
}

TEST(ReleaseDescription, PublicationDatesAreRfc3339DateTimes) {
    // The less obvious ones are the leap second 23:59:60, the lower case t and z, and 29 February
    // in 2024, a leap year.
    for (const char* good : {"1985-04-12T23:20:50.52Z", "1996-12-19T16:39:57-08:00", "1990-12-31T23:59:60Z",
                             "2024-02-29t00:00:00z", "2026-01-01T00:00:00+14:00"}) {
        EXPECT_TRUE(is_rfc3339_date_time(good)) << good;
    }
    // These fail in turn for having no time, a space in place of T, 29 February outside a leap
    // year, month 13, hour 24, no offset, a point without digits, an offset without its colon, and
    // a trailing space.
    for (const char* bad :
         {"2026-01-01", "2026-01-01 00:00:00Z", "2023-02-29T00:00:00Z", "2026-13-01T00:00:00Z", "2026-01-01T24:00:00Z",
          "2026-01-01T00:00:00", "2026-01-01T00:00:00.Z", "2026-01-01T00:00:00+0100", "2026-01-01T00:00:00Z "}) {
        EXPECT_FALSE(is_rfc3339_date_time(bad)) << bad;
    }
}

TEST(UpdateDecision, OffersOnlyANewerReleaseInSemanticVersionOrder) {
    // A pre-release ranks below its own release, so 2.4.19-beta is older than 2.4.19, while
    // 2.5.0-rc.1 is still above it. 10.0.0 shows that numbers are compared as numbers, since as
    // text it would sort before 2. A build suffix on the running version counts as newer here,
    // although standard precedence ignores build metadata.
    const struct {
        const char* written;
        bool offered;
    } cases[] = {
        {"v2.4.20", true},    {"2.4.19", false},        {"2.4.19-beta", false}, {"2.4.18", false},
        {"2.5.0-rc.1", true}, {"2.4.19+build.2", true}, {"10.0.0", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        const auto release = read_release_description(std::string(R"({"version":")") + c.written +
                                                      R"(","url":"https://a.test/p","signature":"s"})");
        ASSERT_TRUE(release.ok());
        const auto decided = decide_update(*release, kRunning, kKeys);
        ASSERT_TRUE(decided.ok());
        // The decision has three outcomes: an error, success holding an offer, and success holding
        // nothing, which means no update.
        EXPECT_EQ(decided->has_value(), c.offered);
    }
}

TEST(UpdateDecision, TakesThisPlatformsPackageBeforeTheTopLevelOne) {
    const auto release =
        read_release_description(R"({"version":"2.4.20","notes":"n","url":"https://a.test/top","signature":"top",)"
                                 R"("platforms":{"windows-x86_64":{"url":"https://a.test/w","signature":"w"},)"
                                 R"("linux-x86_64":{"url":"https://a.test/l","signature":"l"}}})");
    const auto decided = decide_update(*release, kRunning, kKeys);
    ASSERT_TRUE(decided.ok() && decided->has_value());
    EXPECT_EQ((*decided)->package_url, "https://a.test/l");
    EXPECT_EQ((*decided)->signature, "l");
    EXPECT_EQ((*decided)->notes, "n");
}

// Only a newer release must name its package: one that is not newer is "no update" whatever it lacks.
TEST(UpdateDecision, AMissingPackageFailsOnlyForANewerRelease) {
    // Each body is completed twice, as version 2.4.19 and as 2.4.20, so the version is the one
    // difference between the two outcomes. The second case shows that a platforms object, even an
    // empty one, rules out the top-level package: the url and signature beside it are not used as
    // a substitute.
    const struct {
        const char* body;
        std::optional<DecisionFailure> newer_failure;
    } cases[] = {
        {R"("platforms":{"windows-x86_64":{"url":"https://a.test/w","signature":"w"}})",
         DecisionFailure::NoPlatformEntry},
        {R"("platforms":{},"url":"https://a.test/top","signature":"top")", DecisionFailure::NoPlatformEntry},
        {R"("signature":"s")", DecisionFailure::MissingUrl},
        {R"("url":"https://a.test/p")", DecisionFailure::MissingSignature},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const auto older = read_release_description(std::string(R"({"version":"2.4.19",)") + c.body + "}");
        const auto not_newer = decide_update(*older, kRunning, kKeys);
        ASSERT_TRUE(not_newer.ok());
        EXPECT_FALSE(not_newer->has_value());
        const auto newer = read_release_description(std::string(R"({"version":"2.4.20",)") + c.body + "}");
        const auto decided = decide_update(*newer, kRunning, kKeys);
        ASSERT_FALSE(decided.ok());
        EXPECT_EQ(decided.error(), c.newer_failure);
    }
}

}  // namespace
}  // namespace tavra::updater
