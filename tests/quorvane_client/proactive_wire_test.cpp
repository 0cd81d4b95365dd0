/*
 * Pins the JSON form of proactive notices and of the claim, acknowledgement and action answers,
 * along with the request bodies. Bodies are built from templates in which with_value puts text in
 * place of an @, so a case can differ from a readable body in one spot. A record can be read from
 * an object with named members or from an array with fixed positions, and a failed read is
 * compared by its JsonReadFailure. Reading looks at shape and number range only, so short texts
 * such as "p" or "st" are accepted as they come.
 */
#include <gtest/gtest.h>

#include "quorvane_client/proactive_wire.hpp"
#include "wire_test_support.hpp"

using namespace tavra;
using namespace tavra::quorvane;
using core::JsonReadFailure;
using test::failure_of;
using test::with_value;

namespace {

// Lists its six members in the order the writer uses, so the same text can be read in and expected
// back.
constexpr std::string_view kAction =
    R"({"actionId":"act_1","kind":"snooze","label":"Depois","riskLevel":"low","requiresConfirmation":false,"expiresAt":"x"})";

// A notice with `@` standing for the members after `status`.
std::string notice(std::string_view members) {
    return with_value(
        R"({"contractVersion":1,"eventId":"ev_1","type":"reminder","title":"T","body":"B","priority":"normal",)"
        R"("createdAt":"c","source":"agent","notificationPrivacy":"full","status":"pending"@})",
        members);
}

// Changes the first occurrence only. The searched text must be present, because find would
// otherwise return npos and replace would throw std::out_of_range.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

// The text goes between the brackets as it is, so several notices joined by commas make an inbox
// of several events.
std::string inbox_of(std::string_view event) {
    return with_value(R"({"protocol":"tavra-proactive-v1","events":[@]})", event);
}

}  // namespace

TEST(ProactiveWire, NoticeReadAndWrittenBack) {
    // The extra member x, with arrays and objects nested in it, is skipped while reading and
    // doesn't appear in the text written below.
    auto read = parse_proactive_inbox_response(
        inbox_of(notice(R"(,"availableActions":[)" + std::string(kAction) + R"(],"x":{"y":[{"z":[]}]})")));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->protocol, "tavra-proactive-v1");
    ASSERT_EQ(read->events.size(), 1u);
    const RemoteProactiveEvent& e = read->events[0];
    EXPECT_EQ(e.contractVersion, 1);
    // Times left out of the body are read as unset, and the writer then prints them as null. The
    // output therefore has dueAt and expiresAt although the input had neither.
    EXPECT_FALSE(e.dueAt);
    EXPECT_FALSE(e.expiresAt);
    ASSERT_EQ(e.availableActions.size(), 1u);
    EXPECT_EQ(e.availableActions[0].label, "Depois");
    EXPECT_FALSE(e.availableActions[0].requiresConfirmation);
    EXPECT_EQ(write_proactive_events(read->events),
              R"([{"contractVersion":1,"eventId":"ev_1","type":"reminder","title":"T","body":"B","priority":"normal",)"
              R"("createdAt":"c","dueAt":null,"expiresAt":null,"source":"agent","notificationPrivacy":"full",)"
              R"("status":"pending","availableActions":[{"actionId":"act_1","kind":"snooze","label":"Depois",)"
              R"("riskLevel":"low","requiresConfirmation":false,"expiresAt":"x"}]}])");
    EXPECT_EQ(write_proactive_events({}), "[]");

    // The array form of a notice holds all thirteen positions, the optional ones included.
    auto array = parse_proactive_inbox_response(
        R"(["p",[[255,"e","t","Diz \"oi\"\nação","b","p","c",null,"x","s","n","st",[["a","k","l","r",true,"x"]]]]])");
    ASSERT_TRUE(array);
    const RemoteProactiveEvent& a = array->events[0];
    EXPECT_EQ(a.contractVersion, 255);
    EXPECT_FALSE(a.dueAt);
    EXPECT_EQ(a.expiresAt, "x");
    EXPECT_TRUE(a.availableActions[0].requiresConfirmation);
    core::JsonWriter out;
    // The array form is not kept. Writing gives named members, and the quote and line feed in the
    // title are escaped again.
    write_proactive_event(a, out);
    EXPECT_EQ(
        out.text(),
        R"({"contractVersion":255,"eventId":"e","type":"t","title":"Diz \"oi\"\nação","body":"b","priority":"p",)"
        R"("createdAt":"c","dueAt":null,"expiresAt":"x","source":"s","notificationPrivacy":"n","status":"st",)"
        R"("availableActions":[{"actionId":"a","kind":"k","label":"l","riskLevel":"r","requiresConfirmation":true,"expiresAt":"x"}]})");
}

TEST(ProactiveWire, NoticeReadingRules) {
    // An empty expected value means that the body must be readable.
    struct Case {
        std::string body;
        std::optional<JsonReadFailure> expected;
    };
    const std::string empty_actions = R"(,"availableActions":[])";
    // A notice's dueAt may be absent, null or a string; other kinds fail, and a second dueAt is a
    // duplicate even after a null. Names are matched with their case, so "EventId" is skipped as
    // unknown and eventId is then missing. Arrays can't leave out optional members: without the
    // two times, "s", "n" and "st" slide into dueAt, expiresAt and source, and the list lands on
    // notificationPrivacy, which gives WrongKind. Twelve or fourteen positions give WrongArity.
    const Case cases[] = {
        {inbox_of(notice(empty_actions)), std::nullopt},
        {inbox_of(notice(R"(,"dueAt":"d","expiresAt":null)" + empty_actions)), std::nullopt},
        {R"({"protocol":"p","events":[]})", std::nullopt},
        {inbox_of(notice(R"(,"dueAt":5)" + empty_actions)), JsonReadFailure::WrongKind},
        {inbox_of(notice(R"(,"dueAt":true)" + empty_actions)), JsonReadFailure::WrongKind},
        {inbox_of(notice(R"(,"dueAt":{})" + empty_actions)), JsonReadFailure::WrongKind},
        {inbox_of(notice(R"(,"dueAt":null,"dueAt":"d")" + empty_actions)), JsonReadFailure::DuplicateField},
        {inbox_of(notice("")), JsonReadFailure::MissingField},
        {inbox_of(notice(R"(,"availableActions":null)")), JsonReadFailure::WrongKind},
        {replaced(inbox_of(notice(empty_actions)), "\"eventId\"", "\"EventId\""), JsonReadFailure::MissingField},
        {inbox_of(notice(empty_actions) + "," + notice(R"(,"availableActions":[{}])")), JsonReadFailure::MissingField},
        {R"({"protocol":"p","events":[[1,"e","t","ti","b","p","c","s","n","st",[]]]})", JsonReadFailure::WrongKind},
        {R"({"protocol":"p","events":[[1,"e","t","ti","b","p","c",null,null,"s","n","st"]]})",
         JsonReadFailure::WrongArity},
        {R"({"protocol":"p","events":[[1,"e","t","ti","b","p","c",null,null,"s","n","st",[],null]]})",
         JsonReadFailure::WrongArity},
        {R"({"protocol":"p"})", JsonReadFailure::MissingField},
        {R"({"protocol":"p","events":null})", JsonReadFailure::WrongKind},
        {R"(["p"])", JsonReadFailure::WrongArity},
    };
    for (const Case& c : cases) EXPECT_EQ(failure_of(parse_proactive_inbox_response(c.body)), c.expected) << c.body;

    const std::string good = inbox_of(notice(empty_actions));
    // Changes only the number in a readable inbox, so a failure is due to that value.
    const auto version = [&](std::string_view value) {
        return replaced(good, "\"contractVersion\":1", "\"contractVersion\":" + std::string(value));
    };
    // The reader accepts the range 0 to 255, and 256 and -1 are just outside it. This is wider
    // than validate_proactive_event, which refuses 0 and 2, so a notice that can be read may still
    // be invalid.
    for (std::string_view ok : {"0", "255"}) EXPECT_TRUE(parse_proactive_inbox_response(version(ok))) << ok;
    for (std::string_view bad : {"256", "-1"}) {
        EXPECT_EQ(failure_of(parse_proactive_inbox_response(version(bad))), JsonReadFailure::WrongKind) << bad;
    }
    // Only the fact of a failure is checked for these texts, not its kind.
    for (std::string_view bad : test::kNeverIntegers) {
        EXPECT_TRUE(failure_of(parse_proactive_inbox_response(version(bad)))) << bad;
    }
    // The number has no default: without the member the read fails and doesn't give 0.
    EXPECT_EQ(failure_of(parse_proactive_inbox_response(replaced(good, "\"contractVersion\":1,", ""))),
              JsonReadFailure::MissingField);
}

TEST(ProactiveWire, ActionReadingRules) {
    // The notice keeps an @ of its own inside the action list, which the loop below replaces with
    // the action of each case.
    const std::string pattern = inbox_of(notice(R"(,"availableActions":[@])"));
    struct Case {
        std::string action;
        std::optional<JsonReadFailure> expected;
    };
    // A confirmation must be true or false; the text "true", the number 1 and null are of the
    // wrong kind. Unlike a notice's expiresAt, an action's is required and may not be null. The
    // array form needs its six positions, and unknown members are skipped.
    const Case cases[] = {
        {std::string(kAction), std::nullopt},
        {R"(["a","k","l","r",false,"x"])", std::nullopt},
        {R"({"actionId":"a","kind":"k","label":"l","riskLevel":"r","requiresConfirmation":"true","expiresAt":"x"})",
         JsonReadFailure::WrongKind},
        {R"({"actionId":"a","kind":"k","label":"l","riskLevel":"r","requiresConfirmation":1,"expiresAt":"x"})",
         JsonReadFailure::WrongKind},
        {R"({"actionId":"a","kind":"k","label":"l","riskLevel":"r","requiresConfirmation":null,"expiresAt":"x"})",
         JsonReadFailure::WrongKind},
        {R"({"actionId":"a","kind":"k","label":"l","riskLevel":"r","requiresConfirmation":true})",
         JsonReadFailure::MissingField},
        {R"({"actionId":"a","kind":"k","label":"l","riskLevel":"r","requiresConfirmation":true,"expiresAt":null})",
         JsonReadFailure::WrongKind},
        {R"(["a","k","l","r",false])", JsonReadFailure::WrongArity},
        {R"({"actionId":"a","kind":"k","label":"l","riskLevel":"r","requiresConfirmation":true,"expiresAt":"x","u":[{"v":{}}]})",
         std::nullopt},
    };
    for (const Case& c : cases) {
        const std::string body = with_value(pattern, c.action);
        EXPECT_EQ(failure_of(parse_proactive_inbox_response(body)), c.expected) << body;
    }
}

TEST(ProactiveWire, ClaimAckAndActionAnswers) {
    const std::string event = notice(R"(,"availableActions":[])");
    // Both the claim and the answer around it carry an unknown member, n and m, and neither stops
    // the read.
    auto claims = parse_proactive_claim_response(R"({"protocol":"tavra-proactive-v1","claims":[{"event":)" + event +
                                                 R"(,"receiptToken":"rt","n":[1]}],"m":{}})");
    ASSERT_TRUE(claims);
    ASSERT_EQ(claims->claims.size(), 1u);
    EXPECT_EQ(claims->claims[0].receiptToken, "rt");
    EXPECT_EQ(claims->claims[0].event.eventId, "ev_1");
    // The two forms can be mixed: the answer and the claim are arrays here, while the event inside
    // stays an object.
    EXPECT_TRUE(parse_proactive_claim_response(R"(["p",[[)" + event + R"(,"rt"]]])"));

    struct Case {
        std::string body;
        std::optional<JsonReadFailure> expected;
    };
    // The same gap is reported differently by form: without a receipt, the object claim gives
    // MissingField and the array claim gives WrongArity.
    const Case claim_cases[] = {
        {R"({"protocol":"p","claims":[]})", std::nullopt},
        {R"({"protocol":"p","claims":[{"event":)" + event + "}]}", JsonReadFailure::MissingField},
        {R"({"protocol":"p","claims":[{"event":null,"receiptToken":"rt"}]})", JsonReadFailure::WrongKind},
        {R"({"protocol":"p","claims":[[)" + event + "]]}", JsonReadFailure::WrongArity},
        {R"({"claims":[]})", JsonReadFailure::MissingField},
    };
    for (const Case& c : claim_cases)
        EXPECT_EQ(failure_of(parse_proactive_claim_response(c.body)), c.expected) << c.body;

    EXPECT_TRUE(parse_proactive_ack_response(R"({"acknowledged":true})")->acknowledged);
    // A false acknowledgement is a successful read whose field says no, which differs from a body
    // that can't be read.
    EXPECT_FALSE(parse_proactive_ack_response(R"({"acknowledged":false,"at":"t"})")->acknowledged);
    EXPECT_TRUE(parse_proactive_ack_response("[true]")->acknowledged);
    // A repeated member is refused even when both values agree, and the array form takes exactly
    // one position.
    const Case ack_cases[] = {
        {R"({})", JsonReadFailure::MissingField},
        {R"({"acknowledged":null})", JsonReadFailure::WrongKind},
        {R"({"acknowledged":"true"})", JsonReadFailure::WrongKind},
        {R"({"acknowledged":1})", JsonReadFailure::WrongKind},
        {R"({"acknowledged":true,"acknowledged":true})", JsonReadFailure::DuplicateField},
        {R"([true,true])", JsonReadFailure::WrongArity},
    };
    for (const Case& c : ack_cases) EXPECT_EQ(failure_of(parse_proactive_ack_response(c.body)), c.expected) << c.body;

    // snoozedUntil is skipped like the unknown x: an array with the single value for applied is
    // already complete, as the next line shows.
    EXPECT_TRUE(parse_proactive_action_response(R"({"applied":true,"snoozedUntil":"t","x":[{}]})")->applied);
    EXPECT_FALSE(parse_proactive_action_response("[false]")->applied);
    EXPECT_EQ(failure_of(parse_proactive_action_response(R"({"x":true})")), JsonReadFailure::MissingField);
}

TEST(ProactiveWire, RequestBodies) {
    // Values are given in the order in which the members are written, and the quote inside the
    // receipt is escaped.
    EXPECT_EQ(write_proactive_ack_request({"ev_1", "rt_\"2"}), R"({"eventId":"ev_1","receiptToken":"rt_\"2"})");
    EXPECT_EQ(write_proactive_action_request({"ev_1", "act_1", "snooze"}),
              R"({"eventId":"ev_1","actionId":"act_1","action":"snooze"})");
}
