/*
 * Exercises the checks that the service's login answers must pass before the client relies on
 * them: the token grant, the answer that starts an authorization, and the approval address built
 * from it. Tables take a value that passes, change one thing and compare the verdict. The approval
 * address needs two checks together, validate_authorization_start for the answer with its query
 * and check_approval_url for the join with the service's base, and address_accepted combines them.
 */
#include "quorvane_client/authorization_checks.hpp"

#include <gtest/gtest.h>

#include <string>

#include "quorvane_client/authorization_settings.hpp"

namespace tavra::quorvane {
namespace {

// Exactly 43 characters: the cases below refuse a token body or request id that is one character
// shorter or longer.
const std::string kBody43 = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJK-_0123";
const std::string kRequestId = std::string(kRequestIdPrefix) + kBody43;
const std::string kState = "S-_tate0123456789abcdefghijklmnopqrstuvwxyz";
// Canonical: the last character carries no spare bits.
const std::string kChallenge = "nWGxne_9WmC6hEr0kuwsxERJxWl7MmkZcDusAxyuf2A";

// The rest is appended as it stands, so callers supply its leading &. The result already starts
// with ?, which lets a case put it straight after a path.
std::string query(const std::string& rest = "") { return "?request=" + kRequestId + "&state=" + kState + rest; }

// Fills the other fields with values that pass, so a refusal can come only from the path, from the
// state it is compared with, or from a later edit.
StartResponse start_with(std::string approval_path) {
    return StartResponse{kRequestId, std::move(approval_path), kChallenge, "2030-01-01T00:00:00Z"};
}

// What begin_quorvane_login accepts: both checks, as it runs them.
bool address_accepted(const std::string& approval_path) {
    // The base is a constant that must parse, since it is dereferenced below without a test.
    const auto base = core::parse_url("https://desktop.quorvane.com");
    // The && runs the address check only after the answer check has passed. A false result
    // therefore does not tell which of the two refused.
    return validate_authorization_start(start_with(approval_path), kState) &&
           check_approval_url(*base, approval_path).ok();
}

// Scopes are judged one by one against the known list: none at all, or the same one twice, is
// fine, but a single unknown one refuses the whole grant. Token type and scopes are compared in
// exact case, and each token must carry the prefix of its own kind, so the two cannot trade
// places.
TEST(ValidateTokenGrant, JudgesTypeTokensAndScopes) {
    const GrantResponse good{"Bearer",
                             std::string(kAccessTokenPrefix) + kBody43,
                             std::string(kRefreshTokenPrefix) + kBody43,
                             {"desktop:chat:write", "desktop:bootstrap"}};
    struct Case {
        const char* name;
        // A lambda without captures converts to this plain function pointer, so each row can hold
        // its own change. It works in place on the grant it is given.
        void (*edit)(GrantResponse&);
        bool accepted;
    };
    const Case cases[] = {
        {"as issued", [](GrantResponse&) {}, true},
        {"no scopes", [](GrantResponse& g) { g.scopes.clear(); }, true},
        {"a scope twice",
         [](GrantResponse& g) {
             g.scopes = {"desktop:bootstrap", "desktop:bootstrap"};
         },
         true},
        {"all sixteen",
         [](GrantResponse& g) { g.scopes.assign(known_connection_scopes().begin(), known_connection_scopes().end()); },
         true},
        {"lower-case type", [](GrantResponse& g) { g.tokenType = "bearer"; }, false},
        {"access token with the refresh prefix", [](GrantResponse& g) { g.accessToken = g.refreshToken; }, false},
        {"refresh token with the access prefix", [](GrantResponse& g) { g.refreshToken = g.accessToken; }, false},
        {"refresh token one short", [](GrantResponse& g) { g.refreshToken.pop_back(); }, false},
        {"a pairing scope", [](GrantResponse& g) { g.scopes.push_back("desktop:context:read"); }, false},
        {"a scope in capitals", [](GrantResponse& g) { g.scopes = {"DESKTOP:BOOTSTRAP"}; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case edits a fresh copy. Changing the shared good grant would carry one row's
        // damage into the next, and later rows could be refused for the wrong reason.
        GrantResponse grant = good;
        c.edit(grant);
        EXPECT_EQ(validate_token_grant(grant), c.accepted);
    }
}

// The expiry only has to be non-empty: a past date and even "x" pass, so a caller cannot take a
// passed check as proof that the attempt is still open or that the text is a date.
TEST(ValidateAuthorizationStart, ChecksEveryFieldOfTheAnswer) {
    struct Case {
        const char* name;
        void (*edit)(StartResponse&);
        bool accepted;
    };
    const Case cases[] = {
        {"as issued", [](StartResponse&) {}, true},
        {"expiry in the past", [](StartResponse& s) { s.expiresAt = "1999-01-01T00:00:00Z"; }, true},
        {"expiry not a date at all", [](StartResponse& s) { s.expiresAt = "x"; }, true},
        {"empty expiry", [](StartResponse& s) { s.expiresAt.clear(); }, false},
        {"request id with another prefix",
         [](StartResponse& s) { s.requestId = std::string(kAccessTokenPrefix) + kBody43; }, false},
        {"request id one long", [](StartResponse& s) { s.requestId += "a"; }, false},
        {"challenge one short", [](StartResponse& s) { s.serverChallenge.pop_back(); }, false},
        {"challenge with padding", [](StartResponse& s) { s.serverChallenge.back() = '='; }, false},
        // 43 characters leave two spare bits in the last one: only "A", "Q", "g", "w" there are canonical.
        {"challenge not canonical", [](StartResponse& s) { s.serverChallenge.back() = 'B'; }, false},
    };
    // The padding case replaces the last character with '=', so the length stays 43 and the
    // alphabet decides. The 'B' case keeps both length and alphabet: 43 characters of 6 bits give
    // 258, two more than 32 bytes fill, and 'B' has the value 1, which sets one of those two.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartResponse answer = start_with("/autorizar-vorn" + query());
        c.edit(answer);
        EXPECT_EQ(validate_authorization_start(answer, kState), c.accepted);
    }
    // kBody43 has the same length and alphabet as kState, so it is the comparison with the state
    // in the path that refuses here, not the form.
    EXPECT_FALSE(validate_authorization_start(start_with("/autorizar-vorn" + query()), kBody43)) << "another state";
}

// The query must name this request and this state once each, in either order and compared after
// decoding. The one extra pair allowed is delivery=poll; another value or another key is refused.
// The path must be /autorizar-vorn exactly, in that case and with no slash or fragment after it.
TEST(ApprovalAddress, OnlyTheApprovalPageOfTheServiceWithThisAttempt) {
    std::string escaped_request = kRequestId;
    // The body of the id contains an underscore, so find has a hit and replace gets a valid
    // position. %5F decodes to that same underscore.
    escaped_request.replace(escaped_request.find('_'), 1, "%5F");
    const struct {
        std::string approval_path;
        bool accepted;
    } cases[] = {
        {"/autorizar-vorn" + query(), true},
        {"/autorizar-vorn" + query("&delivery=poll"), true},
        {"/autorizar-vorn?delivery=poll&state=" + kState + "&request=" + kRequestId, true},
        {"/autorizar-vorn?request=" + escaped_request + "&state=" + kState, true},
        {"/autorizar-vorn" + query("&&"), true},  // empty pieces are not pairs
        {"/autorizar-vorn" + query("&delivery=push"), false},
        {"/autorizar-vorn" + query("&delivery=poll&x=1"), false},
        {"/autorizar-vorn" + query("&lang=pt"), false},
        {"/autorizar-vorn" + query("&request=" + kRequestId), false},
        {"/autorizar-vorn?request=" + kRequestId, false},
        {"/autorizar-vorn?request=" + kRequestId + "&state=" + kBody43, false},
        {"/autorizar-vorn?request=" + kRequestId + "a&state=" + kState, false},
        {"/autorizar-vorn" + query() + "#", false},
        {"/autorizar-vorn" + query() + "#top", false},
        {"/autorizar-vorn/" + query(), false},
        {"/autorizar-vorn/x" + query(), false},
        {"/Autorizar-vorn" + query(), false},
        {"https://evil.test/autorizar-vorn" + query(), false},
        {"http://desktop.quorvane.com/autorizar-vorn" + query(), false},
        {"https://desktop.quorvane.com/autorizar-vorn" + query(), false},  // only a path is joined as text
        {"//evil.test/autorizar-vorn" + query(), false},
        {"/\\evil.test/autorizar-vorn" + query(), false},
        {"\\\\evil.test/autorizar-vorn" + query(), false},
        {"@evil.test/autorizar-vorn" + query(), false},
        {"\\@evil.test/autorizar-vorn" + query(), false},
        {".evil.test/autorizar-vorn" + query(), false},
        {":8443/autorizar-vorn" + query(), false},
        {"//desktop.quorvane.com:8443/autorizar-vorn" + query(), false},
        {"//user:pw@desktop.quorvane.com/autorizar-vorn" + query(), false},
        {"autorizar-vorn" + query(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.approval_path);
        EXPECT_EQ(address_accepted(c.approval_path), c.accepted);
    }
}

// check_approval_url does not judge the query: request=a b and state=%41 pass here, and matching
// them to the attempt is left to validate_authorization_start. The URL it returns is the one to
// open. Its space has become %20, while the existing escape %41 is kept.
TEST(ApprovalAddress, IsTheJoinedUrlItself) {
    const auto base = core::parse_url("https://desktop.quorvane.com");
    const auto url = check_approval_url(*base, "/autorizar-vorn?request=a b&state=%41");
    ASSERT_TRUE(url.ok());
    EXPECT_EQ(core::url_href(*url), "https://desktop.quorvane.com/autorizar-vorn?request=a%20b&state=%41");
    EXPECT_FALSE(check_approval_url(*base, "https://other.test/autorizar-vorn").ok());
}

}  // namespace
}  // namespace tavra::quorvane
