/*
 * Checks that read_pairing_grant_body turns a body of limited size into a token grant and refuses
 * with InvalidData whatever is not one whole grant. The tests derive their bodies from one valid
 * grant by padding, cutting or inserting, and pass them through the helper read, which supplies
 * the answer around them.
 */
#include <gtest/gtest.h>

#include <string>

#include "pairing_client/pairing_exchange.hpp"

namespace tavra::pairing {
namespace {

constexpr std::size_t kLimit = 65'536;

const std::string kGrant =
    R"({"tokenType":"Bearer","accessToken":"vrn_at1_AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",)"
    R"("accessTokenExpiresAt":"2031-05-04T10:15:00Z",)"
    R"("refreshToken":"vrn_rt1_RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR",)"
    R"("refreshTokenExpiresAt":"2031-06-03T10:00:00Z","scopes":["desktop:chat:write","desktop:bootstrap"]})";

Result<TokenGrantResponse, ProtocolErrorCode> read(std::string body) {
    return read_pairing_grant_body(PairingAnswer{200, core::SecretText(std::move(body))}, kLimit);
}

// Adds blanks, which JSON allows after a value, so the size changes and the grant does not. The
// size must not be below the text's own, since the unsigned difference would wrap.
std::string padded_to(std::string json, std::size_t size) {
    json.append(size - json.size(), ' ');
    return json;
}

TEST(PairingGrantBody, ReadsAGrantUpToTheLimitWithoutJudgingItsValues) {
    // Exactly 65,536 bytes: the limit itself is still accepted, and 65,537 is refused in the test
    // below.
    const auto grant = read(padded_to(kGrant, kLimit));
    ASSERT_TRUE(grant.ok());
    EXPECT_EQ(grant->accessToken.view(), "vrn_at1_" + std::string(43, 'A'));
    EXPECT_EQ(grant->refreshToken.view(), "vrn_rt1_" + std::string(43, 'R'));
    EXPECT_EQ(grant->scopes, (std::vector<std::string>{"desktop:chat:write", "desktop:bootstrap"}));

    std::string lower = kGrant;
    lower.replace(lower.find("Bearer"), 6, "bearer");
    const auto unchecked = read(lower);
    ASSERT_TRUE(unchecked.ok()) << "refusing values is the caller's check";
    EXPECT_EQ(unchecked->tokenType, "bearer");

    std::string extra = kGrant;
    // Position 1 is just behind the opening brace; an unknown key is skipped even with a nested
    // value.
    extra.insert(1, R"("grantedAt":{"at":[1,2]},)");
    EXPECT_TRUE(read(extra).ok());
    EXPECT_TRUE(read(kGrant + "\n").ok());
}

TEST(PairingGrantBody, RefusesWhatIsNotAWholeGrantWithinTheLimit) {
    std::string without_scopes = kGrant;
    // Erasing from the comma also removes the final brace, so one is put back: the text stays
    // valid JSON and lacks only scopes.
    without_scopes.erase(without_scopes.find(R"(,"scopes")"), std::string::npos).append("}");
    const std::string refused[] = {
        padded_to(kGrant, kLimit + 1), "", kGrant + "x", kGrant.substr(0, kGrant.size() / 2), without_scopes,
        "\xEF\xBB\xBF" + kGrant,
    };
    for (const std::string& body : refused) {
        const auto grant = read(body);
        ASSERT_FALSE(grant.ok()) << body.size();
        EXPECT_EQ(grant.error(), ProtocolErrorCode::InvalidData);
    }
}

}  // namespace
}  // namespace tavra::pairing
