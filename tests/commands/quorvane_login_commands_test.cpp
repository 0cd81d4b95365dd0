/*
 * Runs the login commands against a simulated service, with a store, browser and connection state
 * that the tests can make fail. A begin reads or creates the device key, sends the start request,
 * records a pending attempt and opens the browser; a poll signs with that key, asks whether the
 * attempt is approved, and on a grant stores the token beside the key and clears the attempt. Each
 * test compares the command's answer with what it left behind: status, pending attempt, stored
 * record and requests received. The concurrent tests hold a service path, wait until the request
 * has arrived, and release the path before collecting the result.
 */
#include <gtest/gtest.h>

#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "commands/connection_fixture.hpp"
#include "core/base64.hpp"
#include "core/digest.hpp"
#include "quorvane_client/break_lock.hpp"

namespace tavra::commands::testing {
namespace {

using simulator::kApprovedPath;
using simulator::kStartPath;
using test::ScriptedAnswer;

using LoginTest = ConnectionCommandsTest;

nlohmann::json body_of(const test::RecordedRequest& request) { return nlohmann::json::parse(request.body); }

TEST_F(LoginTest, WholeRoadByPolling) {
    // One scope is granted twice, and the connected status below expects both copies in this
    // order, so the list is neither sorted nor freed of duplicates on its way.
    service_.grant_scopes({"desktop:chat:write", "desktop:bootstrap", "desktop:chat:write", "desktop:agent:full"});

    EXPECT_EQ(begin(), kAuthorizingAnswer);
    const std::string request_id = service_.latest_request_id();
    const std::string state = service_.latest_state();
    // The whole list of effects is compared, so a second browser launch would fail here as well as
    // a wrong address.
    EXPECT_EQ(effects(), std::vector<std::string>{"browser https://desktop.quorvane.com/autorizar-vorn?request=" +
                                                  request_id + "&state=" + state + "&delivery=poll"});
    EXPECT_EQ(pending_request_id(), request_id);
    // A key, no token yet; the service was shown that key.
    ASSERT_EQ(record(), record_prefix());
    EXPECT_EQ(core::base64url_decode(stored_key_text()).has_value(), true);
    const auto start = body_of(service_.requests(kStartPath).at(0));
    EXPECT_EQ(start["devicePublicKey"], core::base64url_encode(service_.latest_device_key()));

    // A 202 is an ordinary answer, not a failure: the poll repeats what begin answered, and the
    // attempt stays for the next poll.
    EXPECT_EQ(poll(), kAuthorizingAnswer) << "202: not approved yet";
    EXPECT_EQ(status(), kAuthorizing);
    EXPECT_TRUE(attempt_pending());

    service_.approve_latest();
    const CommandAnswer connected =
        status_value(ConnectionWord::Connected, BrowserWord::Opened,
                     {"desktop:chat:write", "desktop:bootstrap", "desktop:chat:write", "desktop:agent:full"});
    EXPECT_EQ(poll(), connected);
    EXPECT_FALSE(attempt_pending());
    EXPECT_EQ(record(), record_with_token(service_.current_refresh_token()));

    // The service checked verifier and signature itself; these are the headers every request carried.
    for (const auto& request : service_.http().requests()) {
        // Comparing the full list of values also catches a header that is sent twice, which a
        // lookup of one value would miss.
        EXPECT_EQ(request.header_values("Accept"), std::vector<std::string>{"application/json"});
        EXPECT_EQ(request.header_values("Content-Type"), std::vector<std::string>{"application/json"});
        EXPECT_EQ(request.header_values("User-Agent"), std::vector<std::string>{"VornDesktop/2.4.19"});
        EXPECT_TRUE(request.header_values("Authorization").empty());
    }
    const auto polls = service_.requests(kApprovedPath);
    // Two polls were sent, the one answered 202 and the one granted. The assertion stops the test
    // here because the next lines index both.
    ASSERT_EQ(polls.size(), 2u);
    EXPECT_EQ(polls[0].body, polls[1].body) << "the same attempt, the same deterministic signature";
    // The start sends just the SHA-256 of the verifier, in base64url, and the poll reveals the
    // verifier itself. Hashing the revealed text must give back the challenge sent earlier.
    EXPECT_EQ(core::sha256_base64url(core::as_bytes(body_of(polls[0])["codeVerifier"].get<std::string>())),
              start["codeChallenge"]);
    expect_no_secret_in_output();
}

TEST_F(LoginTest, EveryCommandRefusesAnotherWindow) {
    const struct {
        // Default arguments are not part of a member pointer's type, so a call through this
        // pointer has to pass the window explicitly.
        CommandAnswer (LoginTest::*command)(std::string_view);
        std::string_view text;
    } cases[] = {
        {&LoginTest::begin, kBeginLoginWindowRefusal},
        {&LoginTest::poll, kCompleteApprovalWindowRefusal},
        {&LoginTest::refresh, kRefreshConnectionWindowRefusal},
        {&LoginTest::forget, kForgetConnectionWindowRefusal},
    };
    // A connected status and a stored token give refresh and forget something to change; the
    // checks after the loop would prove little on an empty state.
    quorvane::set_connection_status(state_, {ConnectionWord::Connected, BrowserWord::Opened, {"desktop:bootstrap"}});
    vault::testing::put_record_text(
        store_, vault::testing::record_of(vault::testing::kSeed1Hex, vault::testing::connection_token()));
    for (const auto& c : cases) {
        // Window names are compared exactly: another case, a trailing space or an empty name is
        // refused like a different window. With four commands this makes sixteen refusals.
        for (std::string_view window : {"avatar", "Main", "main ", ""}) {
            EXPECT_EQ((this->*c.command)(window), failure_answer(c.text)) << window;
        }
    }
    EXPECT_TRUE(service_.http().requests().empty());
    EXPECT_TRUE(has_record());
    EXPECT_EQ(status().connection, ConnectionWord::Connected);
}

TEST_F(LoginTest, TwoStartsAtOnceSendOneRequest) {
    service_.hold(kStartPath);
    auto first = std::async(std::launch::async, [this] { return begin(); });
    // Without this wait the second begin could run first, and would itself block on the held path.
    // Once the request has arrived, the first begin is known to be in flight.
    ASSERT_TRUE(service_.wait_for_requests(kStartPath, 1));
    // The second begin does not wait for the first. It returns the current status, which the
    // unanswered first start has not yet changed.
    EXPECT_EQ(begin(), kNotConnectedAnswer) << "the status of the moment";
    // The release has to come before get(), which would otherwise wait for an answer that is still
    // held.
    service_.release(kStartPath);
    EXPECT_EQ(first.get(), kAuthorizingAnswer);
    EXPECT_EQ(begin(), kAuthorizingAnswer) << "awaiting approval: nothing new starts";
    EXPECT_EQ(service_.requests(kStartPath).size(), 1u);
}

TEST_F(LoginTest, StartFailuresLeaveFailedAndAllowANewStart) {
    struct Case {
        const char* name;
        // Takes the valid answer the service was about to give and returns the one to send, so a
        // case can spoil a single detail and leave the rest right.
        std::function<ScriptedAnswer(ScriptedAnswer)> answer;
    };
    // The returned function outlives this call, so it captures the key pointer and the value by
    // copy. The ordered JSON type keeps the other fields in their places.
    const auto with_field = [](const char* key, std::string value) {
        return [key, value](ScriptedAnswer valid) {
            auto json = nlohmann::ordered_json::parse(valid.body);
            json[key] = value;
            return json_reply(valid.status, json.dump());
        };
    };
    // The size limit is 128 × 1024 = 131072 bytes, so 131073 is the smallest body that is too
    // long. The 302 shows that a redirect counts as a failure.
    const Case cases[] = {
        {"302", [](ScriptedAnswer) { return json_reply(302, ""); }},
        {"500", [](ScriptedAnswer) { return json_reply(500, R"({"error":"x"})"); }},
        {"not JSON", [](ScriptedAnswer) { return json_reply(200, "<html>"); }},
        {"a key missing", [](ScriptedAnswer) { return json_reply(200, R"({"requestId":"x"})"); }},
        {"131073 bytes", [](ScriptedAnswer valid) { return json_reply(200, padded_to(valid.body, 131'073)); }},
        {"approval page elsewhere",
         [](ScriptedAnswer valid) {
             auto json = nlohmann::ordered_json::parse(valid.body);
             // A path that begins with two slashes still begins with a slash, but URL rules read
             // what follows as a host. A check for one leading slash would let the browser leave
             // the service's site.
             json["approvalPath"] = "//evil.test" + json["approvalPath"].get<std::string>();
             return json_reply(200, json.dump());
         }},
        {"approval page with a fragment",
         [](ScriptedAnswer valid) {
             auto json = nlohmann::ordered_json::parse(valid.body);
             // A bare "#" is enough to be refused, even though the fragment after it is empty.
             json["approvalPath"] = json["approvalPath"].get<std::string>() + "#";
             return json_reply(200, json.dump());
         }},
        {"empty expiry", with_field("expiresAt", "")},
        {"challenge not canonical", with_field("serverChallenge", "nWGxne_9WmC6hEr0kuwsxERJxWl7MmkZcDusAxyuf2B")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service_.rewrite_next(kStartPath, c.answer);
        EXPECT_EQ(begin(), failure_answer(kBeginLoginFailure));
        EXPECT_EQ(status(), kFailed);
        // A refused answer leaves no attempt behind, in contrast to a browser that fails to open,
        // where the attempt has already been recorded.
        EXPECT_FALSE(attempt_pending());
    }
    EXPECT_TRUE(effects().empty()) << "no browser for a refused answer";
    EXPECT_EQ(begin(), kAuthorizingAnswer) << "the flag was cleared every time";
}

TEST_F(LoginTest, StartAcceptsAnySuccessStatusAndABodyOfExactlyTheLimit) {
    // Both edges in one answer: 201 instead of 200, and a body of 131072 bytes, the longest still
    // read.
    service_.rewrite_next(kStartPath,
                          [](ScriptedAnswer valid) { return json_reply(201, padded_to(valid.body, 131'072)); });
    EXPECT_EQ(begin(), kAuthorizingAnswer);
}

TEST_F(LoginTest, StartWithoutAnAnswerFails) {
    core::HttpRouting nowhere = service_.routing();
    // Sends connections meant for the service's host and port 443 to port 1 of the local machine,
    // where no service is expected to answer.
    nowhere.connect_to = {"desktop.quorvane.com:443:127.0.0.1:1"};
    // The routing lasts as long as this object, so it needs a name; an unnamed temporary would be
    // gone before begin runs.
    const test::ScopedTestRouting unreachable(nowhere);
    EXPECT_EQ(begin(), failure_answer(kBeginLoginFailure));
    EXPECT_EQ(status(), kFailed);
}

TEST_F(LoginTest, VaultFailureFailsTheStartBeforeAnyRequest) {
    // Begin needs the device key for its request, so a store that cannot be read stops it before
    // the service hears anything.
    store_.fail_reads(true);
    EXPECT_EQ(begin(), failure_answer(kBeginLoginFailure));
    EXPECT_EQ(status(), kFailed);
    EXPECT_TRUE(service_.http().requests().empty());
}

TEST_F(LoginTest, AMalformedRecordIsReplacedByAFreshKey) {
    const std::string key = vault::testing::base64url_of_hex(vault::testing::kSeed1Hex);
    const std::string token = vault::testing::connection_token();
    for (const std::string& malformed : {std::string("vorn-v2:1:") + key + "=:" + token,       // key text
                                         std::string("vorn-v2:1:") + key + ":" + token + "x",  // token
                                         std::string("vorn-v1:1:") + key + ":" + token,        // prefix
                                         std::string("vorn-v2:1:") + key}) {                   // no colon
        SCOPED_TRACE(malformed);
        // Each pass leaves an attempt awaiting approval, and begin would then just repeat the
        // status without looking at the record. Forgetting first makes it read the malformed text.
        ASSERT_EQ(forget(), kNotConnectedAnswer);
        vault::testing::put_record_text(store_, malformed);
        EXPECT_EQ(begin(), kAuthorizingAnswer);
        EXPECT_EQ(record(), record_prefix()) << "a fresh key and no token";
        // The old key is not salvaged, even in the cases where its own part of the record is well
        // formed.
        EXPECT_NE(stored_key_text(), key);
        EXPECT_EQ(core::base64url_decode(stored_key_text())->size(), 32u);
    }
    service_.approve_latest();
    // The attempt approved here is the last pass's. Its poll succeeds because the signature comes
    // from the same fresh key that the start presented.
    EXPECT_EQ(poll().kind, CommandAnswer::Kind::Value) << "the service knows the fresh key";
    EXPECT_EQ(status().connection, ConnectionWord::Connected);
}

TEST_F(LoginTest, AStoreThatFailsOnceLeavesAValidRecordAlone) {
    const std::string key = vault::testing::base64url_of_hex(vault::testing::kSeed1Hex);
    const std::string valid = std::string("vorn-v2:1:") + key + ":" + vault::testing::connection_token();
    vault::testing::put_record_text(store_, valid);

    // The count is taken after the record was put, so the call that fails is the first one begin
    // itself makes. Calls after it work again.
    store_.fail_call_number(store_.call_count() + 1);
    EXPECT_EQ(begin(), failure_answer(kBeginLoginFailure));
    EXPECT_EQ(record(), valid) << "a failed read is no reason to replace the record";
    EXPECT_TRUE(service_.http().requests().empty());

    EXPECT_EQ(begin(), kAuthorizingAnswer);
    EXPECT_EQ(stored_key_text(), key) << "the next start presents the stored key";
}

TEST_F(LoginTest, ALeftOverAttemptGivesWayToANewStartUnlessAwaitingApproval) {
    browser_.fail(true);
    EXPECT_EQ(begin(), failure_answer(kBeginLoginFailure));
    EXPECT_EQ(status(), kFailed);
    // The attempt is recorded before the browser is opened, so a browser failure leaves it behind
    // under a failed status.
    const std::string stale = pending_request_id();
    EXPECT_FALSE(stale.empty()) << "the attempt stays after a failed browser call";

    browser_.fail(false);
    // The status decides here: under "failed" the leftover is replaced, while under "authorizing"
    // begin would return without a new request.
    EXPECT_EQ(begin(), kAuthorizingAnswer);
    EXPECT_NE(pending_request_id(), stale);
    EXPECT_EQ(service_.requests(kStartPath).size(), 2u);

    // A grant the check refuses: "failed", attempt kept; the next start replaces it too.
    service_.approve_latest();
    service_.rewrite_next(kApprovedPath, [](ScriptedAnswer valid) {
        auto json = nlohmann::ordered_json::parse(valid.body);
        // The rest of the grant stays valid, so the lower-case spelling alone causes the refusal.
        json["tokenType"] = "bearer";
        return json_reply(200, json.dump());
    });
    EXPECT_EQ(poll(), failure_answer(kCompleteApprovalFailure));
    EXPECT_EQ(status(), kFailed);
    EXPECT_TRUE(attempt_pending());
    EXPECT_EQ(record(), record_prefix()) << "nothing stored";
    EXPECT_EQ(begin(), kAuthorizingAnswer);
    EXPECT_EQ(service_.requests(kStartPath).size(), 3u);
}

TEST_F(LoginTest, BrokenLocksRefuseBeforeAnyRequest) {
    ASSERT_EQ(begin(), kAuthorizingAnswer);
    // The status can still be read afterwards, because a broken lock on the pending attempt does
    // not affect it.
    break_lock(state_.pending);
    EXPECT_EQ(begin(), failure_answer(kBeginLoginFailure));
    EXPECT_EQ(poll(), failure_answer(kCompleteApprovalFailure));
    EXPECT_EQ(status(), kAuthorizing);

    // A second state keeps the two locks apart: here the failure can come just from the login
    // flag's lock, as the pending one is intact.
    quorvane::QuorvaneConnectionState fresh;
    break_lock(fresh.login_in_progress);
    EXPECT_EQ(begin_quorvane_login(fresh, store_, browser_, kMainWindow), failure_answer(kBeginLoginFailure));
    EXPECT_EQ(quorvane::connection_status_snapshot(fresh), kNotConnected);
    // The one request is from the begin that ran before any lock was broken.
    EXPECT_EQ(service_.requests(kStartPath).size(), 1u);
}

TEST_F(LoginTest, PollWithoutAnAttemptChangesNothing) {
    // The status claims an attempt that does not exist. Poll goes by the pending attempt, so it
    // fails, and it leaves the status as found.
    quorvane::set_connection_status(state_, kAuthorizing);
    EXPECT_EQ(poll(), failure_answer(kCompleteApprovalFailure));
    EXPECT_EQ(status(), kAuthorizing);
    EXPECT_TRUE(service_.http().requests().empty());
}

TEST_F(LoginTest, PollAnswersThatCanNeverGrantEndTheAttempt) {
    // The six statuses marked true settle the attempt for good; server errors, 429, a redirect and
    // an unexpected 418 leave it open for another poll.
    const struct {
        int status;
        bool ends;
    } cases[] = {{400, true},  {401, true},  {403, true},  {404, true},  {409, true}, {410, true},
                 {500, false}, {503, false}, {429, false}, {302, false}, {418, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // An answer that ends the attempt forces a new begin, while the others keep the same one.
        // Begin therefore runs for the six ending cases and for 500, and that last attempt lasts
        // through 418.
        if (!attempt_pending()) {
            ASSERT_EQ(begin(), kAuthorizingAnswer);
        }
        service_.answer_next(kApprovedPath, json_reply(c.status, R"({"error":"x"})"));
        EXPECT_EQ(poll(), failure_answer(kCompleteApprovalFailure));
        EXPECT_EQ(status(), c.ends ? kFailed : kAuthorizing);
        EXPECT_EQ(attempt_pending(), !c.ends);
    }
}

TEST_F(LoginTest, PollAnswersThatDoNotReadKeepWaiting) {
    ASSERT_EQ(begin(), kAuthorizingAnswer);
    service_.approve_latest();
    // The queued answers are used up in order, one for each poll below. They are successes by
    // status but yield no readable grant, so the attempt goes on, unlike a grant that reads well
    // and is then refused.
    service_.answer_next(kApprovedPath, json_reply(200, R"({"tokenType":"Bearer"})"));
    service_.answer_next(kApprovedPath, json_reply(200, ""));
    service_.answer_next(kApprovedPath, json_reply(204, ""));
    // Last, a real grant, one byte too long to be read.
    service_.rewrite_next(kApprovedPath,
                          [](ScriptedAnswer valid) { return json_reply(200, padded_to(valid.body, 131'073)); });
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(poll(), failure_answer(kCompleteApprovalFailure));
        EXPECT_EQ(status(), kAuthorizing);
        EXPECT_TRUE(attempt_pending());
    }
    EXPECT_EQ(record(), record_prefix());
}

TEST_F(LoginTest, PollWhoseSignatureFailsSendsNothing) {
    ASSERT_EQ(begin(), kAuthorizingAnswer);
    // The store fails after begin has saved the key, so poll cannot load it to sign. Keeping the
    // attempt lets a later poll try again.
    store_.fail_reads(true);
    EXPECT_EQ(poll(), failure_answer(kCompleteApprovalFailure));
    EXPECT_EQ(status(), kAuthorizing);
    EXPECT_TRUE(attempt_pending());
    EXPECT_TRUE(service_.requests(kApprovedPath).empty());
}

TEST_F(LoginTest, APollNeverEndsANewerAttempt) {
    ASSERT_EQ(begin(), kAuthorizingAnswer);
    service_.approve_latest();
    service_.hold(kApprovedPath);
    auto poll_a = std::async(std::launch::async, [this] { return poll(); });
    // The old attempt's poll must already be at the service before forget drops that attempt;
    // otherwise it might pick up the new one and the race would not occur.
    ASSERT_TRUE(service_.wait_for_requests(kApprovedPath, 1));

    // Meanwhile the user starts over: the old attempt's grant must not touch the new one.
    ASSERT_EQ(forget(), kNotConnectedAnswer);
    ASSERT_EQ(begin(), kAuthorizingAnswer);
    const std::string attempt_b = pending_request_id();
    // Taken while the old poll is still held, so that any change made by its late grant shows up
    // in the comparison below.
    const std::string record_b = record();
    service_.release(kApprovedPath);

    EXPECT_EQ(poll_a.get(), failure_answer(kCompleteApprovalFailure));
    EXPECT_EQ(pending_request_id(), attempt_b);
    EXPECT_EQ(status(), kAuthorizing);
    EXPECT_EQ(record(), record_b) << "no token of the old attempt beside the new key";

    // The same for an answer that ends the old attempt.
    service_.hold(kApprovedPath);
    auto poll_b = std::async(std::launch::async, [this] { return poll(); });
    // The count runs over the whole test: the first poll's request is number one, so this waits
    // for the second.
    ASSERT_TRUE(service_.wait_for_requests(kApprovedPath, 2));
    ASSERT_EQ(forget(), kNotConnectedAnswer);
    ASSERT_EQ(begin(), kAuthorizingAnswer);
    const std::string attempt_c = pending_request_id();
    // A 410 would end the attempt if it were still the pending one. Poll has to compare its own
    // attempt with the pending one before it clears anything or sets the status.
    service_.answer_next(kApprovedPath, json_reply(410, ""));
    service_.release(kApprovedPath);
    EXPECT_EQ(poll_b.get(), failure_answer(kCompleteApprovalFailure));
    EXPECT_EQ(pending_request_id(), attempt_c);
    EXPECT_EQ(status(), kAuthorizing);
}

TEST_F(LoginTest, AGrantThatCannotBeStoredEndsTheWait) {
    ASSERT_EQ(begin(), kAuthorizingAnswer);
    service_.approve_latest();
    // Writes fail from here on, after begin has stored the key, so the token is what cannot be
    // saved.
    store_.fail_writes(true);
    EXPECT_EQ(poll(), failure_answer(kCompleteApprovalFailure));
    EXPECT_EQ(status(), kFailed) << "the page stops polling";
    // Unlike a refused grant, which keeps its attempt, a grant that cannot be stored clears it.
    // The record keeps the key without a token.
    EXPECT_FALSE(attempt_pending());
    EXPECT_EQ(record(), record_prefix());
}

}  // namespace
}  // namespace tavra::commands::testing
