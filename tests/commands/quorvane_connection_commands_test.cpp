/*
 * Checks how refreshing and forgetting a connection keep three things in step: the token the
 * simulated service accepts, the record in the store and the status shown to the user. A refresh
 * spends the stored token, so the tests look at what is left after a success, a refusal, a failed
 * write or a forget that arrives midway. For the overlapping cases the service holds the refresh
 * request open until the test releases it, which fixes the order of events without timing.
 */
#include <gtest/gtest.h>

#include <future>
#include <nlohmann/json.hpp>

#include "commands/connection_fixture.hpp"
#include "quorvane_client/connection_token_refresh.hpp"

namespace tavra::commands::testing {
namespace {

using simulator::kRefreshPath;

using RefreshTest = ConnectionCommandsTest;
using ForgetTest = ConnectionCommandsTest;

// A body that is not JSON or lacks the key makes this throw, which gtest reports as a failed test.
std::string sent_token(const test::RecordedRequest& request) {
    return nlohmann::json::parse(request.body)["refreshToken"].get<std::string>();
}

// Everything but the scopes is fixed, so the scope list is what a case puts to the test.
std::string grant_body(std::vector<std::string> scopes) {
    nlohmann::ordered_json grant;
    grant["tokenType"] = "Bearer";
    grant["accessToken"] = "vorn_at2_" + std::string(43, 'A');
    grant["refreshToken"] = vault::testing::connection_token('R');
    grant["scopes"] = std::move(scopes);
    return grant.dump();
}

TEST_F(RefreshTest, RotatesTheStoredTokenAndAnswersTheGrantedScopes) {
    connect();
    // As at start-up with a stored token.
    quorvane::set_connection_status(state_, {ConnectionWord::Connected, BrowserWord::Opened, {"desktop:bootstrap"}});
    // These scopes replace the desktop:bootstrap set above, while the browser word is carried over
    // unchanged.
    service_.grant_scopes({"desktop:history:read", "desktop:chat:write"});

    // The second round shows that the token stored by the first is the one sent next. The current
    // token is read before the refresh because the refresh replaces it.
    for (int round = 0; round < 2; ++round) {
        const std::string before = service_.current_refresh_token();
        EXPECT_EQ(refresh(), status_value(ConnectionWord::Connected, BrowserWord::Opened,
                                          {"desktop:history:read", "desktop:chat:write"}));
        EXPECT_EQ(sent_token(service_.requests(kRefreshPath).back()), before);
        EXPECT_NE(service_.current_refresh_token(), before);
        EXPECT_EQ(record(), record_with_token(service_.current_refresh_token()));
    }
    expect_no_secret_in_output();
}

TEST_F(RefreshTest, TheServiceEndingTheConnectionReadsFailed) {
    connect();
    const std::string stored = record();
    // The scripted 404 covers one request and does not spend the token in the simulator, which is
    // why the same stored token works on the second refresh.
    service_.answer_next(kRefreshPath, json_reply(404, ""));
    EXPECT_EQ(refresh(), kFailedAnswer);
    EXPECT_EQ(status(), kFailed);
    EXPECT_EQ(record(), stored) << "the refused token stays";

    // "failed" with a token still stored tries again.
    EXPECT_EQ(refresh().kind, CommandAnswer::Kind::Value);
    EXPECT_EQ(status().connection, ConnectionWord::Connected);
}

TEST_F(RefreshTest, OtherFailuresKeepStatusAndToken) {
    connect();
    const ConnectionStatus connected = status();
    const std::string stored = record();
    // Unlike the 404, these leave the connection as it was, with the token kept for another try.
    // 131'073 spaces is one byte over 128 KiB (131072), and the last row is a filled-in grant
    // whose scopes are not accepted.
    const test::ScriptedAnswer answers[] = {
        json_reply(401, ""),   json_reply(500, R"({"error":"x"})"),
        json_reply(302, ""),   json_reply(200, std::string(131'073, ' ')),
        json_reply(200, "{}"), json_reply(200, grant_body({"desktop:bootstrap", "desktop:context:read"})),
    };
    for (const test::ScriptedAnswer& answer : answers) {
        SCOPED_TRACE(answer.status);
        service_.answer_next(kRefreshPath, answer);
        EXPECT_EQ(refresh(), failure_answer(kRefreshConnectionFailure));
        EXPECT_EQ(status(), connected);
        EXPECT_EQ(record(), stored);
    }
}

TEST_F(RefreshTest, SendsNothingUnlessConnectedOrFailed) {
    connect();
    // A token is stored in both cases, yet the status decides: the command answers the current
    // status as a value, not as a failure.
    for (const ConnectionStatus& word : {kNotConnected, kAuthorizing}) {
        quorvane::set_connection_status(state_, word);
        EXPECT_EQ(refresh(), status_value(word.connection, word.browser));
    }
    EXPECT_TRUE(service_.requests(kRefreshPath).empty());
}

TEST_F(RefreshTest, ARotatedTokenThatCannotBeStoredEndsTheConnection) {
    connect();
    // The write fails after the service has replaced the token, so the old record is useless and
    // is removed. Removal still works here because only writes are made to fail.
    store_.fail_writes(true);
    EXPECT_EQ(refresh(), failure_answer(kRefreshConnectionFailure));
    EXPECT_FALSE(has_record()) << "its token is spent";
    EXPECT_EQ(status(), kFailed) << "not \"connected\" without a record";
    store_.fail_writes(false);
    EXPECT_EQ(refresh(), failure_answer(kRefreshConnectionFailure)) << "no token left";
}

TEST_F(RefreshTest, ConcurrentRefreshesSendEachTokenOnce) {
    connect();
    const std::string first_token = service_.current_refresh_token();
    service_.hold(kRefreshPath);
    auto one = std::async(std::launch::async, [this] { return quorvane::refresh_connection_token(state_, store_); });
    auto two = std::async(std::launch::async, [this] { return quorvane::refresh_connection_token(state_, store_); });
    // Waits for one request, not two: the second refresh has to stay back until the first is
    // answered, so a second request would not arrive while the service holds.
    ASSERT_TRUE(service_.wait_for_requests(kRefreshPath, 1));
    service_.release(kRefreshPath);
    // The service answers a spent token with 404: both succeed only if they went one after the other.
    EXPECT_TRUE(one.get().ok());
    EXPECT_TRUE(two.get().ok());
    const auto sent = service_.requests(kRefreshPath);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent_token(sent[0]), first_token);
    EXPECT_NE(sent_token(sent[1]), first_token);
    EXPECT_EQ(record(), record_with_token(service_.current_refresh_token()));
}

TEST_F(RefreshTest, ForgettingDuringARefreshKeepsItForgotten) {
    connect();
    service_.hold(kRefreshPath);
    auto refreshing = std::async(std::launch::async, [this] { return refresh(); });
    ASSERT_TRUE(service_.wait_for_requests(kRefreshPath, 1));
    // Forgetting does not wait for the refresh in flight, which is still held here. The late grant
    // must not create a record again, or the forgotten connection would come back.
    EXPECT_EQ(forget(), kNotConnectedAnswer);
    service_.release(kRefreshPath);
    EXPECT_EQ(refreshing.get(), failure_answer(kRefreshConnectionFailure));
    EXPECT_FALSE(has_record());
    EXPECT_EQ(status(), kNotConnected);
}

TEST_F(RefreshTest, ANewConnectionNeverReceivesTheOldOnesToken) {
    connect();
    service_.hold(kRefreshPath);
    auto refreshing =
        std::async(std::launch::async, [this] { return quorvane::refresh_connection_token(state_, store_); });
    ASSERT_TRUE(service_.wait_for_requests(kRefreshPath, 1));
    ASSERT_EQ(forget(), kNotConnectedAnswer);
    // Now a record exists again, but with a new device key. Checking merely that some record is
    // there would put the old connection's token beside the new key, so the refresh must tell the
    // two apart.
    ASSERT_EQ(begin(), kAuthorizingAnswer);
    const std::string new_record = record();
    service_.release(kRefreshPath);

    const auto outcome = refreshing.get();
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error(), ProtocolErrorCode::VaultFailure);
    EXPECT_EQ(record(), new_record) << "the new key, still without a token";
    EXPECT_EQ(status(), kAuthorizing);
}

TEST_F(ForgetTest, RemovesRecordAndAttempt) {
    EXPECT_EQ(forget(), kNotConnectedAnswer) << "nothing stored counts as removed";

    ASSERT_EQ(begin(), kAuthorizingAnswer);
    const auto first_key = service_.latest_device_key();
    EXPECT_EQ(forget(), kNotConnectedAnswer);
    EXPECT_FALSE(attempt_pending());
    EXPECT_FALSE(has_record());
    ASSERT_EQ(begin(), kAuthorizingAnswer);
    EXPECT_NE(service_.latest_device_key(), first_key) << "a new device key";
    // Neither attempt got as far as the completion request, so forget had to drop one still in
    // progress.
    EXPECT_TRUE(service_.requests(simulator::kCompletePath).empty());
}

TEST_F(ForgetTest, AStoreThatRefusesTheDeletionChangesNothing) {
    connect();
    const std::string stored = record();
    const ConnectionStatus connected = status();
    // The deletion has to succeed before the status changes; otherwise the user would read "not
    // connected" while the token was still stored.
    store_.fail_deletes(true);
    EXPECT_EQ(forget(), failure_answer(kForgetConnectionFailure));
    EXPECT_EQ(record(), stored);
    EXPECT_EQ(status(), connected);
}

}  // namespace
}  // namespace tavra::commands::testing
