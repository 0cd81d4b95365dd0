#include "shell/deep_link_service.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavra::shell {
namespace {

using Links = std::vector<std::string>;

struct Heard {
    DeepLinkService service{{"vorn-quorvane"}};
    std::vector<std::string> payloads;

    Heard() {
        service.subscribe([this](std::string_view payload) { payloads.emplace_back(payload); });
    }
};

TEST(DeepLinkService, AnnouncesALaunchWhoseOnlyArgumentIsALinkOfTheScheme) {
    Heard heard;
    heard.service.take_launch_arguments(Links{"VORN-Quorvane://auth/callback?request=r&state=s&code=c"});
    EXPECT_EQ(heard.payloads, Links{R"(["vorn-quorvane://auth/callback?request=r&state=s&code=c"])"});
    EXPECT_EQ(heard.service.current_links(), Links{"vorn-quorvane://auth/callback?request=r&state=s&code=c"});

    // Each recognised launch replaces the record with its own link.
    heard.service.take_launch_arguments(Links{"vorn-quorvane://auth/callback?x=\"1\""});
    ASSERT_EQ(heard.payloads.size(), 2U);
    EXPECT_EQ(heard.payloads[1], R"(["vorn-quorvane://auth/callback?x=%221%22"])");
    EXPECT_EQ(heard.service.current_links(), Links{"vorn-quorvane://auth/callback?x=%221%22"});
}

TEST(DeepLinkService, IgnoresEveryOtherArgumentList) {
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
    for (const Links& arguments : ignored) heard.service.take_launch_arguments(arguments);
    EXPECT_TRUE(heard.payloads.empty());
    EXPECT_EQ(heard.service.current_links(), std::nullopt);
}

TEST(DeepLinkService, KeepsTheStartUpLinkForALaterListener) {
    DeepLinkService service({"vorn-quorvane"});
    service.take_launch_arguments(Links{"vorn-quorvane://auth/callback"});
    std::vector<std::string> payloads;
    service.subscribe([&](std::string_view payload) { payloads.emplace_back(payload); });
    EXPECT_TRUE(payloads.empty());
    EXPECT_EQ(service.current_links(), Links{"vorn-quorvane://auth/callback"});
}

}  // namespace
}  // namespace tavra::shell
