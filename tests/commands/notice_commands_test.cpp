/*
 * Checks how the notice poll and the notice action behave as seen from outside: the requests the
 * service receives, the desktop notifications raised and the answer the page gets. A poll runs two
 * phases, each with its own token refresh: it claims waiting notices and shows those whose
 * acknowledgement succeeds, then reads the inbox for the list it answers. Helper functions build
 * service bodies and the matching page list. The fixture wraps the two commands, and notifications
 * land in a journal shared with the recorder. Journal and request log grow during a test, so
 * looped cases compare against counts taken beforehand.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "commands/conversation_fixture.hpp"
#include "commands/desktop_notifier_recorder.hpp"
#include "commands/notice_commands.hpp"
#include "quorvane_client/connection_settings.hpp"

namespace tavra::commands::testing {
namespace {

inline constexpr std::string_view kClaim = simulator::kClaimPath;
inline constexpr std::string_view kAck = simulator::kAckPath;
inline constexpr std::string_view kNoticeInbox = simulator::kNoticeInboxPath;
inline constexpr std::string_view kAction = simulator::kNoticeActionPath;

std::string id_of(std::string_view prefix, std::size_t tail, char fill) {
    return std::string(prefix) + std::string(tail, fill);
}

// A notice as the service sends it, valid unless changed.
Json notice(char id, std::string_view title = "Aviso") {
    return Json{{"contractVersion", 1},
                {"eventId", id_of(quorvane::kProactiveEventIdPrefix, 32, id)},
                {"type", "reminder"},
                {"title", title},
                {"body", "Corpo"},
                {"priority", "normal"},
                {"createdAt", "2031-05-04T10:00:00Z"},
                {"expiresAt", nullptr},
                {"dueAt", nullptr},
                {"source", "agent"},
                {"notificationPrivacy", "safe_summary"},
                {"status", "delivered"},
                {"availableActions", Json::array()}};
}

// The notice as the page receives it: every key, in the wire order.
Json as_page_sees(const Json& event) {
    Json out;
    for (const char* key : {"contractVersion", "eventId", "type", "title", "body", "priority", "createdAt", "dueAt",
                            "expiresAt", "source", "notificationPrivacy", "status", "availableActions"}) {
        // A key the event lacks becomes null instead of vanishing. The check comes first because
        // reading a missing key of a const JSON object is undefined.
        out[key] = event.contains(key) ? event[key] : Json();
    }
    return out;
}

Json page_list(const std::vector<Json>& events) {
    // Starts as an array, since a default value would dump as null and not as [] when there are no
    // events.
    Json list = Json::array();
    for (const Json& e : events) list.push_back(as_page_sees(e));
    return list;
}

// Wraps each event in a claim, all with the same receipt token, which suits tests that script the
// acknowledgement answer. The protocol is a parameter so a case can send one the client must
// refuse.
std::string claim_body(const std::vector<Json>& events, std::string_view protocol = "tavra-proactive-v1") {
    Json claims = Json::array();
    for (const Json& e : events) {
        claims.push_back(Json{{"event", e}, {"receiptToken", id_of(quorvane::kReceiptTokenPrefix, 43, 'r')}});
    }
    return Json{{"protocol", protocol}, {"claims", claims}}.dump();
}

std::string inbox_body(const std::vector<Json>& events, std::string_view protocol = "tavra-proactive-v1") {
    return Json{{"protocol", protocol}, {"events", events}}.dump();
}

std::string notified(std::string_view body) { return "notify Tavra Bot | " + std::string(body); }

class NoticeTest : public ConversationTest {
protected:
    // Declared before notifier_, because members are initialized in that order and the recorder is
    // built with this journal.
    EffectJournal journal_;
    DesktopNotifierRecorder notifier_{journal_};

    CommandAnswer poll(std::string_view window = kMainWindow) {
        return poll_quorvane_proactive_events(state_, store_, notifier_, window, core::JsonArguments::from_text("{}"));
    }
    CommandAnswer act(const std::string& event_id, const std::string& action_id, std::string_view action,
                      std::string_view window = kMainWindow) {
        const Json args{{"eventId", event_id}, {"actionId", action_id}, {"action", action}};
        return apply_quorvane_proactive_action(state_, store_, window, core::JsonArguments::from_text(args.dump()));
    }
    // The paths the simulator was asked for, in arrival order.
    std::vector<std::string> asked() {
        std::vector<std::string> paths;
        for (const test::RecordedRequest& r : simulator_.http().requests()) paths.push_back(r.target);
        return paths;
    }
    void script(std::string_view method, std::string_view path, int status, std::string body) {
        simulator_.http().answer(std::string(method), std::string(path), json_reply(status, std::move(body)));
    }
};

// Strings and not views, because a string_view does not convert implicitly to the std::string
// elements that asked() is compared with.
const std::string kR = std::string(simulator::kRefreshPath);
const std::string kC = std::string(kClaim);
const std::string kA = std::string(kAck);
const std::string kI = std::string(kNoticeInbox);

TEST_F(NoticeTest, ShowsEachAcknowledgedNoticeThenAnswersTheCurrentList) {
    const auto raised = simulator_.notices();
    ASSERT_EQ(raised.size(), 2u);
    const CommandAnswer answer = poll();

    ASSERT_EQ(answer.kind, CommandAnswer::Kind::Value) << answer.text;
    const Json list = Json::parse(answer.text);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["eventId"], raised[0].eventId);
    EXPECT_EQ(list[1]["eventId"], raised[1].eventId);
    EXPECT_EQ(list[0]["dueAt"], nullptr);
    EXPECT_EQ(list[0]["availableActions"][0]["actionId"], raised[0].actionIds[0]);
    // The title only where the notice lets it be shown.
    EXPECT_EQ(journal_.entries(), (std::vector<std::string>{notified(raised[0].title), notified(kGenericNoticeBody)}));

    // Refresh and claim, one acknowledgement for each of the two notices, then a second refresh
    // and the inbox read.
    EXPECT_EQ(asked(), (std::vector<std::string>{kR, kC, kA, kA, kR, kI}));
    const auto claims = requests(kClaim);
    EXPECT_EQ(claims[0].method, "GET");
    EXPECT_EQ(header(claims[0], "Accept"), "application/json");
    const auto acks = requests(kAck);
    for (std::size_t i = 0; i < acks.size(); ++i) {
        const Json body = body_of(acks[i]);
        EXPECT_EQ(body.begin().key(), "eventId");
        EXPECT_EQ(body.size(), 2u);
        EXPECT_EQ(body["eventId"], raised[i].eventId);
        EXPECT_TRUE(body["receiptToken"].get<std::string>().starts_with(quorvane::kReceiptTokenPrefix));
        EXPECT_EQ(header(acks[i], "Content-Type"), "application/json");
    }
    // Each phase uses the token of its own refresh.
    const auto tokens = simulator_.issued_access_tokens();
    // Two refreshes have run, so the token before the last belongs to the claim and the last one
    // to the inbox read.
    EXPECT_EQ(header(claims[0], "Authorization"), "Bearer " + tokens[tokens.size() - 2]);
    EXPECT_EQ(header(requests(kNoticeInbox)[0], "Authorization"), "Bearer " + tokens.back());
    for (const auto& n : simulator_.notices()) EXPECT_TRUE(n.acknowledged);

    // Nothing new: no notification, the same list.
    EXPECT_EQ(poll(), answer);
    EXPECT_EQ(journal_.entries().size(), 2u);
}

// A claim answer that fails its checks leaves every one of its notices unacknowledged, so the
// service offers them again and the next poll shows them.
TEST_F(NoticeTest, AMalformedClaimLeavesNoNoticeAcknowledgedAndUnseen) {
    simulator_.raise_notice("Terceiro aviso");
    simulator::Scenario malformed;
    // Just the last of the three claims is bad, yet no acknowledgement may go out: the whole claim
    // answer has to be checked before the first one is sent.
    malformed.notice_fault = simulator::NoticeFault::MalformedLastClaim;
    simulator_.use_scenario(malformed);

    const CommandAnswer first = poll();
    ASSERT_EQ(first.kind, CommandAnswer::Kind::Value);
    EXPECT_EQ(Json::parse(first.text).size(), 3u);  // the inbox still answers
    EXPECT_EQ(count(kAck), 0u);
    EXPECT_TRUE(journal_.entries().empty());

    simulator_.use_scenario({});
    ASSERT_EQ(poll().kind, CommandAnswer::Kind::Value);
    EXPECT_EQ(count(kAck), 3u);
    EXPECT_EQ(journal_.entries().size(), 3u);
    EXPECT_EQ(journal_.entries().back(), notified("Terceiro aviso"));
}

TEST_F(NoticeTest, AFailedAcknowledgementDropsThatNoticeAlone) {
    struct Case {
        const char* why;
        test::ScriptedAnswer first_ack;
    };
    // A status of 500 outweighs a body that says true, false and null both mean not acknowledged,
    // and 131073 bytes is one more than the limit of 131072.
    const Case cases[] = {
        {"500", json_reply(500, R"({"acknowledged":true})")},
        {"false", json_reply(200, R"({"acknowledged":false})")},
        {"null", json_reply(200, R"({"acknowledged":null})")},
        {"one byte over the limit", json_reply(200, padded_to(R"({"acknowledged":true})", 131073))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Each case starts with two notices of its own, so what an earlier case left
        // unacknowledged is not claimed again.
        simulator_.clear_notices();
        simulator_.raise_notice("Primeiro");
        simulator_.raise_notice("Segundo");
        const std::size_t acks = count(kAck);
        const std::size_t shown = journal_.entries().size();
        // Applies to the first acknowledgement alone; the second is answered by the simulator
        // itself.
        simulator_.answer_next(kAck, c.first_ack);
        ASSERT_EQ(poll().kind, CommandAnswer::Kind::Value);
        // Two more means the failed acknowledgement was neither repeated nor allowed to stop the
        // next.
        EXPECT_EQ(count(kAck), acks + 2);
        const auto entries = journal_.entries();
        ASSERT_EQ(entries.size(), shown + 1);
        EXPECT_EQ(entries.back(), notified("Segundo"));
    }
}

TEST_F(NoticeTest, AnswersByWhichPhasesSucceeded) {
    const Json kept = notice('k', "Guardado");
    const Json listed = notice('l', "Listado");
    std::vector<Json> twenty_six;
    // The letters 'a' to 'z' give 26 distinct ids, so the number of notices is what gets the
    // answer refused and not a repeated id.
    for (int i = 0; i < 26; ++i) twenty_six.push_back(notice(static_cast<char>('a' + i)));
    struct Case {
        const char* why;
        std::string claim;
        std::string inbox;
        std::optional<Json> answer;  // none: the failure text
        std::size_t acks;
        std::size_t notifications;
    };
    // kept is claimed and listed is in the inbox, so the answer shows which phase it came from. A
    // readable inbox wins; if it is refused, the page gets the notices just acknowledged; with
    // both refused there is the failure text. The protocol must match exactly, down to a trailing
    // space. A refused claim next to an empty inbox still answers an empty list, not a failure.
    const Case cases[] = {
        {"both", claim_body({kept}), inbox_body({listed}), page_list({listed}), 1, 1},
        {"inbox of another protocol", claim_body({kept}), inbox_body({listed}, "tavra-proactive-v2"), page_list({kept}),
         1, 1},
        {"claim of another protocol", claim_body({kept}, "tavra-proactive-v1 "), inbox_body({listed}),
         page_list({listed}), 0, 0},
        {"26 claims", claim_body(twenty_six), inbox_body({}), Json::array(), 0, 0},
        {"26 claims, 26 listed", claim_body(twenty_six), inbox_body(twenty_six), std::nullopt, 0, 0},
        {"empty both", claim_body({}), inbox_body({}), Json::array(), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        script("GET", kClaim, 200, c.claim);
        script("GET", kNoticeInbox, 200, c.inbox);
        script("POST", kAck, 200, R"({"acknowledged":true})");
        const std::size_t acks = count(kAck);
        const std::size_t shown = journal_.entries().size();
        EXPECT_EQ(poll(), c.answer ? value_answer(c.answer->dump()) : failure_answer(kNoticePollFailure));
        EXPECT_EQ(count(kAck), acks + c.acks);
        EXPECT_EQ(journal_.entries().size(), shown + c.notifications);
    }
}

TEST_F(NoticeTest, AMissingPermissionInBothPhasesSendsNothingButTheRefreshes) {
    // Neither of these scopes covers notices. The scopes become known with the refresh, so each
    // phase refreshes once and stops before its own request.
    simulator_.grant_scopes({"desktop:chat:write", "desktop:continuity:read"});
    EXPECT_EQ(poll(), failure_answer(kNoticePollFailure));
    EXPECT_EQ(asked(), (std::vector<std::string>{kR, kR}));
    // The refreshes rotated the token although nothing else was sent, so the newest one must have
    // been stored.
    EXPECT_EQ(stored_token(), simulator_.current_refresh_token());
    EXPECT_TRUE(journal_.entries().empty());
}

// The service said the connection has ended: asking again with the token it refused is pointless.
TEST_F(NoticeTest, AnEndedConnectionIsNotRefreshedAgainInTheSamePoll) {
    simulator::Scenario ended;
    ended.refresh_not_found = true;
    simulator_.use_scenario(ended);
    EXPECT_EQ(poll(), failure_answer(kNoticePollFailure));
    EXPECT_EQ(asked(), (std::vector<std::string>{kR}));
    EXPECT_EQ(connection(), quorvane::ConnectionWord::Failed);

    // Any other failure of the first phase still lets the second one read the list.
    simulator_.use_scenario({});
    // The ended connection left the status at Failed, so it is set back to Connected for the next
    // poll.
    set_status(quorvane::ConnectionWord::Connected);
    script("GET", kClaim, 500, "{}");
    const CommandAnswer answer = poll();
    EXPECT_EQ(answer.kind, CommandAnswer::Kind::Value) << answer.text;
    EXPECT_EQ(count(kNoticeInbox), 1u);
}

TEST_F(NoticeTest, OtherWindowsAndOtherStatusesGetTheNotConnectedTexts) {
    EXPECT_EQ(poll("avatar"), failure_answer(kNoticePollNotConnected));
    const std::string event = simulator_.notices()[0].eventId;
    const std::string action = simulator_.notices()[0].actionIds[0];
    EXPECT_EQ(act(event, action, "snooze", "avatar"), failure_answer(kNoticeActionNotConnected));
    set_status(quorvane::ConnectionWord::Authorizing);
    EXPECT_EQ(poll(), failure_answer(kNoticePollNotConnected));
    EXPECT_EQ(act(event, action, "snooze"), failure_answer(kNoticeActionNotConnected));
    // Window and status are checked before the refresh, so nothing is sent and no token is spent.
    EXPECT_EQ(all_requests(), 0u);
    EXPECT_TRUE(journal_.entries().empty());
}

TEST_F(NoticeTest, AnActionIsForwardedAndItsVerdictAnsweredBare) {
    const auto notices = simulator_.notices();
    EXPECT_EQ(act(notices[0].eventId, notices[0].actionIds[0], "snooze"), value_answer("true"));
    const auto posts = requests(kAction);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(
        posts[0].body,
        Json({{"eventId", notices[0].eventId}, {"actionId", notices[0].actionIds[0]}, {"action", "snooze"}}).dump());
    EXPECT_EQ(header(posts[0], "Authorization"), latest_bearer());
    EXPECT_EQ(simulator_.notices()[0].status, "snoozed");

    // An action of another notice is the service's to refuse.
    EXPECT_EQ(act(notices[0].eventId, notices[1].actionIds[1], "dismiss"), value_answer("false"));
    EXPECT_EQ(count(kAction), 2u);

    // The status is judged first: the body says applied, but 404 and 409 still fail.
    for (const int status : {404, 409}) {
        script("POST", kAction, status, R"({"applied":true})");
        EXPECT_EQ(act(notices[0].eventId, notices[0].actionIds[1], "dismiss"), failure_answer(kNoticeActionFailure));
    }
    script("POST", kAction, 200, R"({"applied":true,"extra":[{}]})");
    EXPECT_EQ(act(notices[0].eventId, notices[0].actionIds[1], "dismiss"), value_answer("true"));
    script("POST", kAction, 200, R"({"extra":1})");
    EXPECT_EQ(act(notices[0].eventId, notices[0].actionIds[1], "dismiss"), failure_answer(kNoticeActionFailure));
}

TEST_F(NoticeTest, AnActionsArgumentsAreCheckedBeforeTheRefresh) {
    const auto notices = simulator_.notices();
    const std::string event = notices[0].eventId;
    const std::string action = notices[0].actionIds[0];
    struct Case {
        std::string event_id;
        std::string action_id;
        std::string action;
    };
    // The first three have a wrong action: case, a trailing space and an unknown word. The fourth
    // cuts the event id to 41 characters, the fifth gives an action id the event prefix, and the
    // sixth ends the action id in a plus sign.
    const Case cases[] = {
        {event, action, "Snooze"},
        {event, action, "snooze "},
        {event, action, "archive"},
        {event.substr(0, 41), action, "snooze"},
        {event, id_of(quorvane::kProactiveEventIdPrefix, 24, 'a'), "dismiss"},
        {event, action.substr(0, 33) + "+", "dismiss"},
    };
    const std::string token = stored_token();
    for (const Case& c : cases) {
        EXPECT_EQ(act(c.event_id, c.action_id, c.action), failure_answer(kNoticeActionFailure)) << c.action_id;
    }
    EXPECT_EQ(all_requests(), 0u);
    // A refresh would have rotated the stored token, so an unchanged one confirms that the checks
    // come first.
    EXPECT_EQ(stored_token(), token);

    // Valid arguments but a missing scope: this is found out by refreshing, so one refresh is sent
    // and the action is not.
    simulator_.grant_scopes({"desktop:continuity:read"});
    EXPECT_EQ(act(event, action, "snooze"), failure_answer(kNoticeActionFailure));
    EXPECT_EQ(count(kRefresh), 1u);
    EXPECT_EQ(count(kAction), 0u);
}

}  // namespace
}  // namespace tavra::commands::testing
