/*
 * Checks the reading of a JSON array of URLs: the order is kept, each URL is normalised, and one
 * bad element refuses the whole text instead of being skipped.
 */
#include <gtest/gtest.h>

#include "core/deep_link_payload.hpp"

using namespace tavra::core;

TEST(DeepLinkPayload, ReadsUrlsInOrderWithTheirNormalisedText) {
    // White space around the array is allowed. Scheme and host come back in lower case and the
    // default port 443 is dropped.
    auto urls = parse_deep_link_urls(
        R"( ["VORN-QUORVANE://auth/callback?request=r&state=s&code=c", "https://Desktop.Quorvane.com:443/x"] )");
    ASSERT_TRUE(urls);
    ASSERT_EQ(urls->size(), 2u);
    EXPECT_EQ(url_href((*urls)[0]), "vorn-quorvane://auth/callback?request=r&state=s&code=c");
    EXPECT_EQ(url_href((*urls)[1]), "https://desktop.quorvane.com/x");
}

// No URLs is a success with an empty list, not the empty optional that marks a refusal.
TEST(DeepLinkPayload, EmptyArrayGivesNoUrl) {
    auto urls = parse_deep_link_urls("[]");
    ASSERT_TRUE(urls);
    EXPECT_TRUE(urls->empty());
}

TEST(DeepLinkPayload, OneBadElementRefusesTheWholePayload) {
    // Most array rows begin with a valid URL, so a parser that kept the good elements would be
    // caught. The others are not arrays, have text after the array or are empty.
    for (const char* payload : {
             R"(["vorn-quorvane://auth/callback", 1])",
             R"(["vorn-quorvane://auth/callback", "not a url"])",
             R"(["vorn-quorvane://auth/callback", "/relative"])",
             R"(["vorn-quorvane://auth/callback", null])",
             R"("vorn-quorvane://auth/callback")",
             R"({"url":"vorn-quorvane://auth/callback"})",
             R"(["vorn-quorvane://auth/callback"] x)",
             R"(["https://[::1"])",
             "",
         }) {
        EXPECT_FALSE(parse_deep_link_urls(payload)) << payload;
    }
}
