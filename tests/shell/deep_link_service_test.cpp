/*
 * Checks how launch arguments become deep link announcements. A lone link of the registered scheme
 * goes straight to a subscribed listener as a JSON list; without a listener it waits until it is
 * taken. Other argument lists are refused and leave no trace.
 */
#include "shell/deep_link_service.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavra::shell {
namespace {

using Links = std::vector<std::string>;

// The callback holds the address of this object, so a Heard must stay where it was built.
struct Heard {
    DeepLinkService service{{"vorn-quorvane"}};
    std::vector<std::string> payloads;

    Heard() {
        service.subscribe([this](std::string_view payload) { payloads.emplace_back(payload); });
    }
};

// The link carries an authorization code: once the listener has it, the service keeps nothing.
TEST(DeepLinkService, AnnouncesALaunchWhoseOnlyArgumentIsALinkOfTheSchemeAndKeepsNothing) {
    Heard heard;
    EXPECT_TRUE(heard.service.take_launch_arguments(Links{"VORN-Quorvane://auth/callback?request=r&state=s&code=c"}));
    // The scheme is lowered while the rest keeps its text.
    EXPECT_EQ(heard.payloads, Links{R"(["vorn-quorvane://auth/callback?request=r&state=s&code=c"])"});
    EXPECT_EQ(heard.service.take_current_links(), std::nullopt);

    // Quotes in the link come out as %22, so they cannot end the JSON string early.
    EXPECT_TRUE(heard.service.take_launch_arguments(Links{"vorn-quorvane://auth/callback?x=\"1\""}));
    ASSERT_EQ(heard.payloads.size(), 2U);
    EXPECT_EQ(heard.payloads[1], R"(["vorn-quorvane://auth/callback?x=%221%22"])");
    EXPECT_EQ(heard.service.take_current_links(), std::nullopt);
}

TEST(DeepLinkService, IgnoresEveryOtherArgumentList) {
    // The link must be the sole argument, whichever side the other one stands on, and the scheme
    // must match in full: "vorn-quorvanex" and the bare scheme name both fail.
    const Links ignored[] = {
        {},
        {"vorn-quorvane://auth/callback", "--verbose"},
        {"--verbose", "vorn-quorvane://auth/callback"},
        {"https://tavra.example/autorizar-vorn"},
        {"vorn-quorvanex://auth/callback"},
        {"auth/callback"},
        {""},
        {"vorn-quorvane"},
    };
    Heard heard;
    for (const Links& arguments : ignored) EXPECT_FALSE(heard.service.take_launch_arguments(arguments));
    EXPECT_TRUE(heard.payloads.empty());
    EXPECT_EQ(heard.service.take_current_links(), std::nullopt);
}

// Before anybody listens, the latest link waits for setup, which takes it once.
TEST(DeepLinkService, KeepsTheLatestLinkUntilItIsTaken) {
    DeepLinkService service({"vorn-quorvane"});
    EXPECT_TRUE(service.take_launch_arguments(Links{"vorn-quorvane://auth/callback?code=1"}));
    EXPECT_TRUE(service.take_launch_arguments(Links{"vorn-quorvane://auth/callback?code=2"}));
    std::vector<std::string> payloads;
    service.subscribe([&](std::string_view payload) { payloads.emplace_back(payload); });
    // Subscribing does not replay the waiting link; it has to be fetched.
    EXPECT_TRUE(payloads.empty());
    // The second link has replaced the first, and taking it empties the slot.
    EXPECT_EQ(service.take_current_links(), Links{"vorn-quorvane://auth/callback?code=2"});
    EXPECT_EQ(service.take_current_links(), std::nullopt);
}

}  // namespace
}  // namespace tavra::shell
