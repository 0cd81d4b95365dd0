/*
 * Pins the exact JSON the pairing writers produce and checks how replies are read and judged.
 * Reading and judging are separate steps: the readers look at JSON form, field names and kinds and
 * report a JsonReadFailure, while the validators take a reply already read and answer yes or no on
 * its values. So short values such as "r" or "at" read well, although a validator would refuse
 * them. The shapes of request ids and expiry texts are tested alone first and then again through
 * the validators.
 */
#include "pairing_client/pairing_wire.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "core/base64.hpp"
#include "core/digest.hpp"

namespace tavra::pairing {
namespace {

using core::JsonReadFailure;

// Unpadded base64url needs 43 characters for 32 bytes, and "-" and "_" are included because they
// set this alphabet apart from plain base64. The three constants below are built from this one, so
// it has to come first; each is 8 + 43 = 51 bytes long.
const std::string kBody43 = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJK-_0123";
const std::string kRequestId = "vrn_rq1_" + kBody43;
const std::string kAccessToken = "vrn_at1_" + kBody43;
const std::string kRefreshToken = "vrn_rt1_" + kBody43;

// Success becomes nullopt, which equals no JsonReadFailure. A body that is read by mistake
// therefore fails the comparison, and error() is not called on a success.
template <class T>
std::optional<JsonReadFailure> failure_of(const Result<T, JsonReadFailure>& result) {
    if (result) return std::nullopt;
    return result.error();
}

// The whole text is compared, so member order and spacing count as well. Protocol, device name,
// platform and client version are not passed in but filled in by make_pairing_start_request, so a
// change to one of them shows up here.
TEST(PairingRequestWriters, ByteForByte) {
    const std::string commitment(64, 'a');
    EXPECT_EQ(
        write_pairing_start_request(make_pairing_start_request(commitment, kBody43)),
        R"({"protocol":"vorn-desktop-v1","deviceName":"Vorn Desktop","platform":"windows","clientVersion":"2.4.19",)"
        R"("verifierCommitment":")" +
            commitment + R"(","devicePublicKey":")" + kBody43 + R"("})");
    EXPECT_EQ(write_pairing_redeem_request({kRequestId, "ver-ifier_1", "sig"}).view(),
              R"({"requestId":")" + kRequestId + R"(","verifier":"ver-ifier_1","challengeSignature":"sig"})");
    EXPECT_EQ(write_token_refresh_request({kRefreshToken, "sig"}).view(),
              R"({"refreshToken":")" + kRefreshToken + R"(","refreshSignature":"sig"})");
    // Whatever reaches a writer is escaped by the JSON rules, never passed through raw.
    EXPECT_EQ(write_token_refresh_request({"a\"b\\c\n\x01é/", ""}).view(),
              R"({"refreshToken":"a\"b\\c\n\u0001é/","refreshSignature":""})");
}

// An object is matched by key and an array by position, in the order id, path, code, challenge,
// expiry. Reordering the array would put values into the wrong fields without an error, as all
// five are strings.
TEST(PairingStartReading, ObjectAndArrayForms) {
    const std::string object = R"({"requestId":"r","approvalPath":"/p","confirmationCode":"ABCD-2345",)"
                               R"("serverChallenge":"c","expiresAt":"e"})";
    // White space behind the value is allowed; other text there is refused as TrailingContent in
    // the next test.
    auto read = parse_pairing_start_response(object + "\n  ");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->requestId, "r");
    EXPECT_EQ(read->approvalPath, "/p");
    EXPECT_EQ(read->confirmationCode, "ABCD-2345");
    EXPECT_EQ(read->serverChallenge, "c");
    EXPECT_EQ(read->expiresAt, "e");

    auto array = parse_pairing_start_response(R"(["r","/p","ABCD-2345","c","e"])");
    ASSERT_TRUE(array);
    EXPECT_EQ(array->confirmationCode, "ABCD-2345");
    EXPECT_EQ(array->expiresAt, "e");

    // An unknown key is skipped, however deep its value.
    auto skipped = parse_pairing_start_response(
        R"({"x":{"a":[1,[{"b":null}]],"c":"d"},"requestId":"r","approvalPath":"/p","confirmationCode":"k",)"
        R"("serverChallenge":"c","expiresAt":"e","RequestId":5})");
    // Keys are compared with their case, so "RequestId" is one more unknown key. That is why its
    // number gives neither WrongKind nor DuplicateField.
    ASSERT_TRUE(skipped);
    EXPECT_EQ(skipped->requestId, "r");
}

// The failure has to name the rule that was broken, not just that reading failed. A repeated key
// is refused even when both values agree. A key in the wrong case is skipped, so the real one
// counts as missing, while null counts as present but of the wrong kind.
TEST(PairingStartReading, Refusals) {
    // Holds the other four fields, so the object cases can vary requestId alone.
    const std::string fields = R"("approvalPath":"/p","confirmationCode":"k","serverChallenge":"c","expiresAt":"e")";
    struct Case {
        std::string body;
        JsonReadFailure expected;
    };
    const Case cases[] = {
        {"", JsonReadFailure::Malformed},
        {" \n\t", JsonReadFailure::Malformed},
        {R"({"requestId":"r",)" + fields + "} x", JsonReadFailure::TrailingContent},
        {R"({"requestId":"r",)" + fields + "}{}", JsonReadFailure::TrailingContent},
        {R"({"requestId":"r","requestId":"r",)" + fields + "}", JsonReadFailure::DuplicateField},
        {R"({"RequestId":"r",)" + fields + "}", JsonReadFailure::MissingField},
        {R"({"requestId":null,)" + fields + "}", JsonReadFailure::WrongKind},
        {R"({"requestId":5,)" + fields + "}", JsonReadFailure::WrongKind},
        {R"(["r","/p","k","c"])", JsonReadFailure::WrongArity},
        {R"(["r","/p","k","c","e","f"])", JsonReadFailure::WrongArity},
        {R"("r")", JsonReadFailure::WrongKind},
    };
    for (const Case& c : cases) EXPECT_EQ(failure_of(parse_pairing_start_response(c.body)), c.expected) << c.body;
}

// The two tokens are held as SecretText and compared through view(); the other values are plain
// strings. The unknown "extra" is skipped together with its nested value.
TEST(TokenGrantReading, FormsAndRefusals) {
    const std::string object = R"({"tokenType":"Bearer","accessToken":")" + kAccessToken +
                               R"(","accessTokenExpiresAt":"a","refreshToken":")" + kRefreshToken +
                               R"(","refreshTokenExpiresAt":"b","scopes":["desktop:chat:read"],"extra":[{}]})";
    auto read = parse_token_grant_response(object);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->tokenType, "Bearer");
    EXPECT_EQ(read->accessToken.view(), kAccessToken);
    EXPECT_EQ(read->refreshToken.view(), kRefreshToken);
    EXPECT_EQ(read->accessTokenExpiresAt, "a");
    EXPECT_EQ(read->refreshTokenExpiresAt, "b");
    EXPECT_EQ(read->scopes, std::vector<std::string>{"desktop:chat:read"});

    // The array order is type, access token, its expiry, refresh token, its expiry, scopes.
    auto array = parse_token_grant_response(R"(["Bearer","at","a","rt","b",[]])");
    ASSERT_TRUE(array);
    EXPECT_EQ(array->accessToken.view(), "at");
    EXPECT_EQ(array->refreshToken.view(), "rt");
    EXPECT_TRUE(array->scopes.empty()) << "refusing an empty list is the check's business";

    struct Case {
        std::string body;
        JsonReadFailure expected;
    };
    // Leaving out the scopes is an arity error and does not mean an empty list. One number among
    // the scopes spoils the whole list, and a bare string is not taken for a list of one.
    const Case cases[] = {
        {R"(["Bearer","at","a","rt","b"])", JsonReadFailure::WrongArity},
        {R"(["Bearer",null,"a","rt","b",[]])", JsonReadFailure::WrongKind},
        {R"(["Bearer","at","a","rt","b",["x",1]])", JsonReadFailure::WrongKind},
        {R"(["Bearer","at","a","rt","b","desktop:chat:read"])", JsonReadFailure::WrongKind},
        {R"({"tokenType":"Bearer","accessToken":"at","accessTokenExpiresAt":"a","refreshToken":"rt",)"
         R"("refreshToken":"rt","refreshTokenExpiresAt":"b","scopes":[]})",
         JsonReadFailure::DuplicateField},
        {R"({"tokenType":"Bearer","accessToken":"at","accessTokenExpiresAt":"a","refreshToken":"rt","scopes":[]})",
         JsonReadFailure::MissingField},
    };
    for (const Case& c : cases) EXPECT_EQ(failure_of(parse_token_grant_response(c.body)), c.expected) << c.body;
}

TEST(PairingRequestId, Shape) {
    struct Case {
        std::string text;
        bool ok;
    };
    // Several bad ids have the right length, so that one other rule decides. The one ending in
    // "\xC3\xA9" has 41 + 2 = 43 bytes behind the prefix and fails on the alphabet; "vrn_at1_" and
    // the capital prefix fail on the prefix alone.
    const Case cases[] = {
        {kRequestId, true},
        {"vrn_rq1_", false},
        {"vrn_rq1_" + kBody43.substr(1), false},
        {kRequestId + "a", false},
        {"vrn_rq1_." + kBody43.substr(1), false},
        {"vrn_rq1_" + kBody43.substr(2) + "\xC3\xA9", false},
        {"vrn_at1_" + kBody43, false},
        {"VRN_RQ1_" + kBody43, false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_pairing_request_id(c.text), c.ok) << c.text;
}

// The text must be 20 to 40 bytes long, contain a "T" and end in a capital "Z". Passing says
// nothing about whether it is a real date.
TEST(ExpiryText, LengthTAndFinalZ) {
    struct Case {
        std::string text;
        bool ok;
    };
    // The long fraction makes 19 + 1 + 18 + 1 = 39 bytes, just inside the range. The text with
    // "+00:00" has 25 bytes and a "T", so only its ending fails; the one with a blank has 20 bytes
    // and a "Z", so only the "T" is lacking.
    const Case cases[] = {
        {"2024-05-01T12:00:00Z", true},
        {"xxxxxxxxxxxxxxxxxxTZ", true},  // 20 bytes: no date is parsed
        {"2001-01-01T00:00:00.123456789012345678Z", true},
        {"T" + std::string(38, '0') + "Z", true},   // 40
        {"T" + std::string(39, '0') + "Z", false},  // 41
        {"2024-05-01T12:00:0Z", false},             // 19
        {"2024-05-01T12:00:00", false},
        {"2024-05-01T12:00:00z", false},
        {"2024-05-01T12:00:00+00:00", false},
        {"2024-05-01 12:00:00Z", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_expiry_text(c.text), c.ok) << c.text;
}

// One reply that passes is the base, and each case changes a single field of it, so the verdict
// belongs to that field.
TEST(ValidatePairingStart, EveryRule) {
    // Signable: the last character's spare bits are zero.
    const std::string challenge = kBody43.substr(0, 42) + "w";
    const PairingStartResponse good{kRequestId, "/anything", "ABCD-2345", challenge, "2024-05-01T12:00:00Z"};
    EXPECT_TRUE(validate_pairing_start(good));
    struct Case {
        const char* what;
        std::function<void(PairingStartResponse&)> change;
        bool ok;
    };
    // A code is four characters, a hyphen and four more, from capital letters and the digits 2 to
    // 9. The padded challenge has 42 + 1 = 43 characters, so it is the "=" that fails. An expiry
    // in the past passes because only its form is judged here.
    const Case cases[] = {
        {"letters only", [](auto& s) { s.confirmationCode = "ZZZZ-QWER"; }, true},
        {"digits 2 to 9", [](auto& s) { s.confirmationCode = "2345-6789"; }, true},
        {"lower-case letter", [](auto& s) { s.confirmationCode = "ABCd-2345"; }, false},
        {"a 0", [](auto& s) { s.confirmationCode = "ABC0-2345"; }, false},
        {"a 1", [](auto& s) { s.confirmationCode = "ABCD-2341"; }, false},
        {"space for the hyphen", [](auto& s) { s.confirmationCode = "ABCD 2345"; }, false},
        {"hyphen moved", [](auto& s) { s.confirmationCode = "ABC-D2345"; }, false},
        {"8 characters", [](auto& s) { s.confirmationCode = "ABCD-234"; }, false},
        {"10 characters", [](auto& s) { s.confirmationCode = "ABCD-23456"; }, false},
        {"challenge 42", [](auto& s) { s.serverChallenge = kBody43.substr(1); }, false},
        {"challenge 44", [](auto& s) { s.serverChallenge = kBody43 + "a"; }, false},
        {"padded challenge", [](auto& s) { s.serverChallenge = kBody43.substr(1) + "="; }, false},
        {"challenge not canonical", [](auto& s) { s.serverChallenge.back() = 'x'; }, false},
        {"request id prefix", [](auto& s) { s.requestId = kAccessToken; }, false},
        {"expiry 19", [](auto& s) { s.expiresAt = "2024-05-01T12:00:0Z"; }, false},
        {"expiry 41", [](auto& s) { s.expiresAt = "T" + std::string(39, '0') + "Z"; }, false},
        {"expiry in the past", [](auto& s) { s.expiresAt = "1970-01-01T00:00:00Z"; }, true},
        // Judged by the approval address check, not here.
        {"approval path", [](auto& s) { s.approvalPath = "https://evil.test/"; }, true},
    };
    for (const Case& c : cases) {
        // Each case changes its own copy; otherwise the first bad value would make the later cases
        // fail as well.
        PairingStartResponse s = good;
        c.change(s);
        EXPECT_EQ(validate_pairing_start(s), c.ok) << c.what;
    }
}

// A grant needs the type "Bearer" in that exact case, two tokens with their own prefix and length,
// two expiry texts of the right form, and one to five known scopes without a repeat.
TEST(ValidatePairingTokenGrant, EveryRule) {
    const auto grant = [](std::vector<std::string> scopes) {
        return TokenGrantResponse{"Bearer",
                                  core::SecretText(kAccessToken),
                                  "2024-05-01T12:00:00Z",
                                  core::SecretText(kRefreshToken),
                                  "2024-06-01T12:00:00Z",
                                  std::move(scopes)};
    };
    const std::vector<std::string> five{"desktop:context:read", "desktop:media:write", "desktop:chat:write",
                                        "desktop:chat:read", "desktop:bootstrap"};
    struct Case {
        const char* what;
        TokenGrantResponse grant;
        bool ok;
    };
    // Builds a fresh valid grant for each call and applies one change. Here the table stores the
    // finished grants, not the changes.
    const auto with = [&](std::function<void(TokenGrantResponse&)> change) {
        TokenGrantResponse g = grant({"desktop:chat:write"});
        change(g);
        return g;
    };
    const Case cases[] = {
        {"one scope", grant({"desktop:chat:write"}), true},
        {"all five in any order", grant(five), true},
        {"no scope", grant({}), false},
        {"six",
         [&] {
             // The sixth scope repeats one of the five, so this case breaks the rule on repeats as
             // well as the one on the count.
             auto s = five;
             s.push_back("desktop:bootstrap");
             return grant(s);
         }(),
         false},
        {"a repeat", grant({"desktop:chat:read", "desktop:bootstrap", "desktop:chat:read"}), false},
        {"a scope of the other connection", grant({"desktop:chat:write", "desktop:agent:full"}), false},
        {"scope case", grant({"desktop:Chat:write"}), false},
        {"bearer", with([](auto& g) { g.tokenType = "bearer"; }), false},
        {"prefixes swapped", with([](auto& g) { std::swap(g.accessToken, g.refreshToken); }), false},
        {"access token 50", with([](auto& g) { g.accessToken = core::SecretText(kAccessToken.substr(1)); }), false},
        {"refresh token 52", with([](auto& g) { g.refreshToken = core::SecretText(kRefreshToken + "a"); }), false},
        {"refresh token of the other connection",
         with([](auto& g) { g.refreshToken = core::SecretText("vorn_rt2_" + kBody43); }), false},
        {"access expiry", with([](auto& g) { g.accessTokenExpiresAt = "2024-05-01T12:00:00"; }), false},
        {"refresh expiry", with([](auto& g) { g.refreshTokenExpiresAt = "2024-05-01"; }), false},
    };
    for (const Case& c : cases) EXPECT_EQ(validate_pairing_token_grant(c.grant), c.ok) << c.what;
}

// A digest of 32 bytes gives 43 characters, with no "=" at the end. The first expected text
// contains both "-" and "_", so an encoder using the plain base64 alphabet would fail. Empty input
// has a digest like any other.
TEST(Sha256Base64url, KnownDigests) {
    EXPECT_EQ(core::sha256_base64url(core::as_bytes("abc")), "ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0");
    EXPECT_EQ(core::sha256_base64url(core::as_bytes("")), "47DEQpj8HBSa-_TImW-5JCeuQeRkm5NMpJWZG3hSuFU");
}

}  // namespace
}  // namespace tavra::pairing
