/*
 * Feeds callback links to parse_authorization_callback and checks that a good link yields its
 * three decoded values, while each refused one yields InvalidData. The constants build one
 * well-formed request id, state and code, and kPairs joins them into the query that the table then
 * extends, reorders or spoils. The parser takes the link as plain text, so the tests need no
 * browser or server.
 */
#include "quorvane_client/authorization_callback.hpp"

#include <gtest/gtest.h>

#include <string>

#include "quorvane_client/authorization_settings.hpp"

namespace tavra::quorvane {
namespace {

// Holds 43 characters, with '-' and '_' among them. The request id and the code share this body,
// so when the table swaps one for the other only the prefix can give it away.
const std::string kBody43 = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJK-_0123";
const std::string kRequest = std::string(kRequestIdPrefix) + kBody43;
const std::string kState = "S-_tate0123456789abcdefghijklmnopqrstuvwxyz";
const std::string kCode = std::string(kAuthorizationCodePrefix) + kBody43;

const std::string kPairs = "request=" + kRequest + "&state=" + kState + "&code=" + kCode;

TEST(AuthorizationCallback, GivesTheThreeDecodedValues) {
    const auto callback = parse_authorization_callback("vorn-quorvane://auth/callback?" + kPairs);
    ASSERT_TRUE(callback.ok());
    EXPECT_EQ(callback->request, kRequest);
    EXPECT_EQ(callback->state.view(), kState);
    EXPECT_EQ(callback->code.view(), kCode);
}

// Keys are compared after decoding, so %73tate counts as state, and an empty piece after a final &
// is passed over. A key that is extra, repeated, missing or without a value refuses the whole
// link. Host and path must match in exact case.
TEST(AuthorizationCallback, AcceptsOnlyTheCallbackLinkWithItsThreeKeys) {
    const std::string base = "vorn-quorvane://auth/callback?";
    std::string escaped_key_state = "request=" + kRequest + "&%73tate=" + kState + "&code=" + kCode;
    // In the plus case substr(0, 42) and the + make 43 characters again, so the character is at
    // fault and not the length. The case with the added x is the reverse.
    const struct {
        std::string link;
        bool accepted;
    } cases[] = {
        {base + kPairs, true},
        {base + "code=" + kCode + "&request=" + kRequest + "&state=" + kState, true},
        {base + escaped_key_state, true},
        {base + kPairs + "&", true},
        {"vorn-quorvane://someone@auth:8080/callback?" + kPairs, true},
        {"VORN-QUORVANE://auth/callback?" + kPairs, true},  // schemes are read in lower case
        {base + kPairs + "&extra=1", false},
        {base + kPairs + "&state=" + kState, false},
        {base + "request=" + kRequest + "&state=" + kState, false},
        {base + kPairs + "#", false},
        {base + kPairs + "#x", false},
        {"vorn-quorvane://AUTH/callback?" + kPairs, false},
        {"vorn-quorvane://auth/callback/?" + kPairs, false},
        {"vorn-quorvane://auth/Callback?" + kPairs, false},
        {"vorn-quorvane://other/callback?" + kPairs, false},
        {"vorn-quorvane:auth/callback?" + kPairs, false},
        {"vorn-quorvanex://auth/callback?" + kPairs, false},
        {"https://auth/callback?" + kPairs, false},
        {"vorn-quorvane://auth/callback", false},
        {"not a link", false},
        {"", false},
        // A plus sign decodes to a space, which no value may hold.
        {base + "request=" + kRequest + "&state=" + kState.substr(0, 42) + "+&code=" + kCode, false},
        {base + "request=" + kRequest + "&state=" + kState + "x&code=" + kCode, false},
        {base + "request=" + kCode + "&state=" + kState + "&code=" + kCode, false},
        {base + "request=" + kRequest + "&state=" + kState + "&code=" + kRequest, false},
        {base + "request&state=" + kState + "&code=" + kCode, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        const auto callback = parse_authorization_callback(c.link);
        EXPECT_EQ(callback.ok(), c.accepted);
        if (!callback.ok()) {
            EXPECT_EQ(callback.error(), ProtocolErrorCode::InvalidData);
        }
    }
}

}  // namespace
}  // namespace tavra::quorvane
