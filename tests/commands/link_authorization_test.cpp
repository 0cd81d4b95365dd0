/*
 * Follows a callback link from its arrival to the end of the connection attempt. start_attempt()
 * leaves one attempt waiting, link() hands a link in, and the tests then look at the status, the
 * pending attempt, the stored record and the ordered window and notification effects. The attempt
 * leaves its slot before the exchange is answered, so later tests hold that request to see what a
 * second link or a new attempt does meanwhile.
 */
#include <gtest/gtest.h>

#include <future>
#include <nlohmann/json.hpp>

#include "commands/connection_fixture.hpp"

namespace tavra::commands::testing {
namespace {

using simulator::kCompletePath;
using test::ScriptedAnswer;

// Effects are recorded as lines of text, so these strings must match the window call and both
// notices to the letter.
const std::string kShown = "show main window";
const std::string kSuccessNote = "notify Tavra Bot conectado | Este computador está conectado à sua conta Tavra Bot.";
const std::string kFailureNote =
    "notify Conexão não concluída | O retorno seguro não pôde ser confirmado. Inicie uma nova conexão no Tavra Bot.";
const std::vector<std::string> kEndedWithFailure{kShown, kFailureNote};

class LinkTest : public ConnectionCommandsTest {
protected:
    // A fresh attempt awaiting approval, and its callback link.
    std::string start_attempt() {
        EXPECT_EQ(begin(), kAuthorizingAnswer);
        // Drops what starting the attempt recorded, so that new_effects() reports just what the
        // link causes.
        forget_effects();
        return service_.callback_link_for_latest().value();
    }
};

std::string with_state(std::string link, const std::string& state) {
    // Skips the six characters of "state=" and swaps the 43 after them, so the link must carry a
    // state of that length; the rest of it stays as it was.
    const std::size_t at = link.find("state=") + 6;
    return link.replace(at, 43, state);
}

TEST_F(LinkTest, AWellFormedLinkConnects) {
    service_.grant_scopes({"desktop:media:write", "desktop:bootstrap"});
    link(start_attempt());
    EXPECT_EQ(status(),
              (ConnectionStatus{
                  ConnectionWord::Connected, BrowserWord::Opened, {"desktop:media:write", "desktop:bootstrap"}}));
    EXPECT_EQ(new_effects(), (std::vector<std::string>{kShown, kSuccessNote})) << "the window first";
    EXPECT_FALSE(attempt_pending());
    EXPECT_EQ(record(), record_with_token(service_.current_refresh_token()));
    // The exchange is what brings the tokens, so it must go out without an Authorization header.
    EXPECT_TRUE(service_.requests(kCompletePath).at(0).header_values("Authorization").empty());
    expect_no_secret_in_output();
}

TEST_F(LinkTest, ALinkForAnotherStateEndsTheAttemptSilently) {
    link(with_state(start_attempt(), std::string(43, 'x')));
    EXPECT_EQ(status(), kFailed);
    EXPECT_FALSE(attempt_pending());
    // Unlike an unacceptable link, a wrong state ends the wait without showing the window or a
    // notice, and nothing is exchanged.
    EXPECT_TRUE(new_effects().empty());
    EXPECT_TRUE(service_.requests(kCompletePath).empty());
}

TEST_F(LinkTest, AnUnacceptableLinkEndsTheWaitWithTheFailureNotice) {
    const std::string links[] = {
        "https://desktop.quorvane.com/callback",
        "vorn-quorvane://other/callback",
        "vorn-quorvane://auth/callback?error=access_denied",
        "",
    };
    for (const std::string& text : links) {
        SCOPED_TRACE(text);
        // Each round needs a new attempt, since the bad link of the round before ended the last
        // one.
        const std::string good = start_attempt();
        link(text);
        EXPECT_EQ(status(), kFailed);
        EXPECT_FALSE(attempt_pending());
        EXPECT_EQ(new_effects(), kEndedWithFailure);
        link(good);
        EXPECT_EQ(status(), kFailed) << "its attempt is gone";
        EXPECT_TRUE(new_effects().empty()) << "and the connection no longer waits";
    }
    EXPECT_TRUE(service_.requests(kCompletePath).empty());
}

TEST_F(LinkTest, ALinkWhileNotWaitingChangesNothing) {
    connect();
    const std::string stored = record();
    const ConnectionStatus connected = status();
    link(service_.callback_link_for_latest().value());
    link("vorn-quorvane://auth/callback?garbage");
    EXPECT_EQ(status(), connected);
    EXPECT_EQ(record(), stored);
    EXPECT_TRUE(new_effects().empty());
    EXPECT_TRUE(service_.requests(kCompletePath).empty());
}

TEST_F(LinkTest, ExchangeFailuresWhileWaitingEndWithTheFailureNotice) {
    const struct {
        const char* name;
        std::function<ScriptedAnswer(ScriptedAnswer)> answer;
        bool notified;  // a refused grant ends the attempt without a notice
    } cases[] = {
        {"400", [](ScriptedAnswer) { return json_reply(400, ""); }, true},
        {"131073 bytes", [](ScriptedAnswer valid) { return json_reply(200, padded_to(valid.body, 131'073)); }, true},
        {"not a grant", [](ScriptedAnswer) { return json_reply(200, "[]"); }, true},
        {"grant refused",
         [](ScriptedAnswer valid) {
             auto json = nlohmann::ordered_json::parse(valid.body);
             // The braces make a JSON array of one scope, so the grant stays readable and differs
             // from the valid one in its scopes alone.
             json["scopes"] = {"desktop:chat:read"};
             return json_reply(200, json.dump());
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = start_attempt();
        service_.rewrite_next(kCompletePath, c.answer);
        link(text);
        EXPECT_EQ(status(), kFailed);
        EXPECT_FALSE(attempt_pending());
        EXPECT_EQ(new_effects(), c.notified ? kEndedWithFailure : std::vector<std::string>{});
        EXPECT_EQ(record(), record_prefix()) << "no token stored";
    }
}

TEST_F(LinkTest, AGrantThatCannotBeStoredEndsTheWait) {
    const std::string text = start_attempt();
    // Writes fail from here on, after the attempt exists, so what goes wrong is storing the grant.
    store_.fail_writes(true);
    link(text);
    EXPECT_EQ(status(), kFailed);
    EXPECT_EQ(new_effects(), kEndedWithFailure);
}

TEST_F(LinkTest, ASecondLinkWhileTheFirstCompletes) {
    const std::string text = start_attempt();
    service_.hold(kCompletePath);
    auto first = std::async(std::launch::async, [this, text] { link(text); });
    // Waiting for the request proves that the first link has already taken the attempt; without
    // this the second link might win the race.
    ASSERT_TRUE(service_.wait_for_requests(kCompletePath, 1));
    link(text);
    EXPECT_EQ(status(), kFailed) << "no attempt left for the second";
    service_.release(kCompletePath);
    first.get();
    EXPECT_EQ(status().connection, ConnectionWord::Connected);
    // The failure notice comes first because the second link ends while the first is still held.
    // The first then finishes and replaces the failed status with Connected.
    EXPECT_EQ(new_effects(), (std::vector<std::string>{kShown, kFailureNote, kShown, kSuccessNote}));
    EXPECT_EQ(service_.requests(kCompletePath).size(), 1u);
}

TEST_F(LinkTest, AFailedLinkLeavesANewerAttemptAlone) {
    const std::string text = start_attempt();
    service_.hold(kCompletePath);
    auto first = std::async(std::launch::async, [this, text] { link(text); });
    ASSERT_TRUE(service_.wait_for_requests(kCompletePath, 1));
    // The slot is empty while the link completes, so the user may start over.
    ASSERT_EQ(begin(), kAuthorizingAnswer);
    const std::string newer = pending_request_id();
    forget_effects();
    // The 500 is set up before the release, so the held request receives it. get() then waits for
    // the link to finish before the newer attempt is checked.
    service_.answer_next(kCompletePath, json_reply(500, ""));
    service_.release(kCompletePath);
    first.get();
    EXPECT_EQ(pending_request_id(), newer);
    EXPECT_EQ(status(), kAuthorizing);
    EXPECT_TRUE(new_effects().empty());
}

TEST_F(LinkTest, AFailedLinkAfterThePollConnectedKeepsTheConnection) {
    const std::string text = start_attempt();
    service_.approve_latest();
    ASSERT_EQ(poll().kind, CommandAnswer::Kind::Value);
    const ConnectionStatus connected = status();
    // The poll has already completed this attempt, and a connection that no longer waits ignores
    // the link.
    link(text);
    EXPECT_EQ(status(), connected);
    EXPECT_TRUE(new_effects().empty());
}

}  // namespace
}  // namespace tavra::commands::testing
