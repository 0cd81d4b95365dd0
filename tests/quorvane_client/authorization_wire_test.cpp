/*
 * Pins the JSON that the login calls send and the way their answers are read. Writers must give
 * the exact compact text, with keys in declaration order. Readers accept an object or an array of
 * the same fields by position, and report the kind of failure otherwise. They look at form alone:
 * a one-letter token is read without complaint, and its content is judged by the separate
 * authorization checks.
 */
#include <gtest/gtest.h>

#include "quorvane_client/authorization_wire.hpp"
#include "wire_test_support.hpp"

using namespace tavra;
using namespace tavra::quorvane;
using core::JsonReadFailure;
using test::failure_of;

TEST(AuthorizationWire, RequestBodiesAreCompactInDeclarationOrder) {
    EXPECT_EQ(write_start_request(make_start_request("chal", "st", "key")),
              R"({"protocol":"vorn-desktop-v2","deviceName":"Vorn Desktop","platform":"windows",)"
              R"("clientVersion":"2.4.19","supportsApprovalPolling":true,"codeChallenge":"chal","state":"st",)"
              R"("devicePublicKey":"key"})");
    EXPECT_EQ(write_complete_request({"req", "code", "st", "ver", "sig"}),
              R"({"requestId":"req","authorizationCode":"code","state":"st","codeVerifier":"ver",)"
              R"("challengeSignature":"sig"})");
    EXPECT_EQ(write_complete_approved_request({"req", "st", "ver", "sig"}),
              R"({"requestId":"req","state":"st","codeVerifier":"ver","challengeSignature":"sig"})");
    EXPECT_EQ(write_refresh_request(make_refresh_request("tok", "sig")),
              R"({"refreshToken":"tok","refreshSignature":"sig","clientVersion":"2.4.19"})");
    // Texts are escaped by the JSON string rule, whatever they hold.
    EXPECT_EQ(write_complete_approved_request({"a\"b", "\\", "\n\x01", "é/"}),
              R"({"requestId":"a\"b","state":"\\","codeVerifier":"\n\u0001","challengeSignature":"é/"})");
}

// Keys that are not known are skipped, nested values included, and names are matched in exact
// case. So "ExpiresAt" is just an unknown key, and the failure reported is the missing expiresAt.
// A null is not the same as an absent key: it counts as WrongKind.
TEST(AuthorizationWire, StartResponseReading) {
    const std::string good =
        R"({"requestId":"r","approvalPath":"/autorizar-vorn?x","serverChallenge":"c","expiresAt":"t"})";
    auto read = parse_start_response(good);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->requestId, "r");
    EXPECT_EQ(read->approvalPath, "/autorizar-vorn?x");
    EXPECT_EQ(read->serverChallenge, "c");
    EXPECT_EQ(read->expiresAt, "t");

    struct Case {
        std::string body;
        // Empty means the body must be read without failure, since failure_of gives no value for a
        // successful read.
        std::optional<JsonReadFailure> expected;
    };
    // The array form needs exactly four entries, so three and five are both WrongArity. White
    // space after the value is allowed, but anything else there is TrailingContent, even a second
    // complete object. A byte order mark in front makes the text Malformed.
    const Case cases[] = {
        {R"({"requestId":"r","approvalPath":"p","serverChallenge":"c","expiresAt":"t","delivery":{"mode":["poll"]}})",
         std::nullopt},
        {R"(["r","p","c","t"])", std::nullopt},
        {good + "\n  ", std::nullopt},
        {R"({"requestId":"r","requestId":"r","approvalPath":"p","serverChallenge":"c","expiresAt":"t"})",
         JsonReadFailure::DuplicateField},
        {R"({"approvalPath":"p","serverChallenge":"c","expiresAt":"t"})", JsonReadFailure::MissingField},
        {R"({"requestId":"r","serverChallenge":"c","expiresAt":"t"})", JsonReadFailure::MissingField},
        {R"({"requestId":"r","approvalPath":"p","expiresAt":"t"})", JsonReadFailure::MissingField},
        {R"({"requestId":"r","approvalPath":"p","serverChallenge":"c"})", JsonReadFailure::MissingField},
        {R"({"requestId":"r","approvalPath":"p","serverChallenge":"c","expiresAt":null})", JsonReadFailure::WrongKind},
        {R"({"requestId":"r","approvalPath":"p","serverChallenge":"c","ExpiresAt":"t"})",
         JsonReadFailure::MissingField},
        {R"({"requestId":1,"approvalPath":"p","serverChallenge":"c","expiresAt":"t"})", JsonReadFailure::WrongKind},
        {R"(["r","p","c"])", JsonReadFailure::WrongArity},
        {R"(["r","p","c","t","x"])", JsonReadFailure::WrongArity},
        {good + "x", JsonReadFailure::TrailingContent},
        {good + good, JsonReadFailure::TrailingContent},
        {"", JsonReadFailure::Malformed},
        {"\xEF\xBB\xBF" + good, JsonReadFailure::Malformed},
        {"null", JsonReadFailure::WrongKind},
    };
    for (const Case& c : cases) EXPECT_EQ(failure_of(parse_start_response(c.body)), c.expected) << c.body;
}

// The two expiry keys in this body are passed over like other unknown keys. The array form shows
// the same thing: it has four places, and a fifth entry is refused even when it is null.
TEST(AuthorizationWire, GrantResponseReading) {
    auto read = parse_grant_response(
        R"({"tokenType":"Bearer","accessToken":"a","refreshToken":"r","scopes":["desktop:chat:write","desktop:bootstrap"],)"
        R"("accessTokenExpiresAt":"2030-01-01T00:00:00Z","refreshTokenExpiresAt":"2031-01-01T00:00:00Z"})");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->tokenType, "Bearer");
    EXPECT_EQ(read->accessToken, "a");
    EXPECT_EQ(read->refreshToken, "r");
    EXPECT_EQ(read->scopes, (std::vector<std::string>{"desktop:chat:write", "desktop:bootstrap"}));

    struct Case {
        std::string body;
        std::optional<JsonReadFailure> expected;
    };
    // Scopes have no default. An empty list is a valid answer, but a missing key, a null or a
    // single string in place of the list is a failure, and so is one null among the entries.
    const Case cases[] = {
        {R"({"tokenType":"Bearer","accessToken":"a","refreshToken":"r","scopes":[]})", std::nullopt},
        {R"(["Bearer","a","r",["s"]])", std::nullopt},
        {R"({"tokenType":"Bearer","accessToken":"a","refreshToken":"r","scopes":"s"})", JsonReadFailure::WrongKind},
        {R"({"tokenType":"Bearer","accessToken":"a","refreshToken":"r","scopes":["s",null]})",
         JsonReadFailure::WrongKind},
        {R"({"tokenType":"Bearer","accessToken":"a","refreshToken":"r","scopes":null})", JsonReadFailure::WrongKind},
        {R"({"tokenType":"Bearer","accessToken":"a","refreshToken":"r"})", JsonReadFailure::MissingField},
        {R"({"accessToken":"a","refreshToken":"r","scopes":[]})", JsonReadFailure::MissingField},
        {R"({"tokenType":"Bearer","refreshToken":"r","scopes":[]})", JsonReadFailure::MissingField},
        {R"({"tokenType":"Bearer","accessToken":"a","scopes":[]})", JsonReadFailure::MissingField},
        {R"({"tokenType":"Bearer","accessToken":"a","refreshToken":"r","scopes":[],"scopes":[]})",
         JsonReadFailure::DuplicateField},
        {R"(["Bearer","a","r"])", JsonReadFailure::WrongArity},
        {R"(["Bearer","a","r",[],null])", JsonReadFailure::WrongArity},
    };
    // The body is printed with a mismatch, because the rows have no names of their own.
    for (const Case& c : cases) EXPECT_EQ(failure_of(parse_grant_response(c.body)), c.expected) << c.body;
}
