/*
 * Pins the JSON forms of the history, continuity, archive and inbox messages. Bodies go through
 * the parse functions, which give a struct or a JsonReadFailure, and structs go through the write
 * functions, whose exact text is compared. A record may arrive as an object, with keys in any
 * order and unknown ones ignored, or as an array with its fields in fixed order. Writing uses the
 * object form with known keys only, so a parsed body need not come back as the same text.
 */
#include <gtest/gtest.h>

#include "quorvane_client/history_wire.hpp"
#include "wire_test_support.hpp"

using namespace tavra;
using namespace tavra::quorvane;
using core::JsonReadFailure;
using test::failure_of;
using test::with_value;

namespace {

// The @ marks where with_value puts the value under test. It goes in as raw JSON text, so strings,
// null and arrays can be tried in an integer field as well.
constexpr std::string_view kHistory = R"({"messages":[{"id":@,"role":"user","content":"oi","createdAt":"t"}]})";
constexpr std::string_view kContinuity =
    R"({"continuity":{"entries":[{"handoffId":@,"title":"T","originChannel":"web","approvalState":"none","updatedAt":"u","expiresAt":"e"}]}})";
// The inbox needs two templates because it has integers at two levels: this count and the id of a
// task.
constexpr std::string_view kInboxCount = R"({"inbox":{"pendingQuestions":@,"tasks":[]}})";
constexpr std::string_view kInboxTask =
    R"({"inbox":{"pendingQuestions":0,"tasks":[{"id":@,"title":"T","status":"done","createdAt":"c","completedAt":null}]}})";

// Whether each reader takes `value` in its integer field.
std::vector<bool> integer_accepted(std::string_view value) {
    // The order is history, continuity, inbox count, inbox task, so the position of a wrong
    // element in a failure message tells which reader disagreed.
    return {
        static_cast<bool>(parse_history_response(with_value(kHistory, value))),
        static_cast<bool>(parse_continuity_response(with_value(kContinuity, value))),
        static_cast<bool>(parse_inbox_response(with_value(kInboxCount, value))),
        static_cast<bool>(parse_inbox_response(with_value(kInboxTask, value))),
    };
}

}  // namespace

TEST(HistoryWire, IntegerFieldsTakeWholeSigned64BitNumbersOnly) {
    // The length must match the number of readers tried in integer_accepted, or no comparison
    // could succeed.
    const std::vector<bool> all(4, true), none(4, false);
    // Both ends of the signed 64-bit range are included. A detour through double could not hold
    // 9223372036854775807 exactly.
    for (std::string_view ok : {"0", "-5", "42", "9223372036854775807", "-9223372036854775808"})
        EXPECT_EQ(integer_accepted(ok), all) << ok;
    // 5.0 and 5e0 are whole in value but refused for their spelling, as is -0. The two long
    // numbers are each one step outside the range.
    for (std::string_view bad :
         {"5.0", "5e0", "-0", "\"5\"", "9223372036854775808", "-9223372036854775809", "null", "[]"})
        EXPECT_EQ(integer_accepted(bad), none) << bad;
    for (std::string_view bad : test::kNeverIntegers) EXPECT_EQ(integer_accepted(bad), none) << bad;

    // Acceptance alone would not reveal a wrong value. The lowest number is the delicate one,
    // since its magnitude does not fit in a signed 64-bit integer.
    auto read = parse_history_response(with_value(kHistory, "-9223372036854775808"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->messages[0].id, INT64_MIN);
}

TEST(HistoryWire, HistoryAnswer) {
    // The first message is an object with an unknown key, the second an array:
    // [6,"user","oi","t2"] is read as id, role, content and createdAt.
    auto read = parse_history_response(
        R"({"messages":[{"id":-5,"role":"assistant","content":"Olá","createdAt":"t1","attachments":[{"a":1}]},)"
        R"([6,"user","oi","t2"]],"cursor":null})");
    ASSERT_TRUE(read);
    ASSERT_EQ(read->messages.size(), 2u);
    EXPECT_EQ(read->messages[0].id, -5);
    EXPECT_EQ(read->messages[0].content, "Olá");
    EXPECT_EQ(read->messages[1].role, "user");
    // Unknown keys are gone once read, so the page never sees them.
    EXPECT_EQ(
        write_history_messages(read->messages),
        R"([{"id":-5,"role":"assistant","content":"Olá","createdAt":"t1"},{"id":6,"role":"user","content":"oi","createdAt":"t2"}])");
    EXPECT_EQ(write_history_messages({}), "[]");

    struct Case {
        std::string body;
        // Empty means that the body must parse.
        std::optional<JsonReadFailure> expected;
    };
    // [[]] is the answer itself in array form, its single field being an empty list. Arrays must
    // have the exact length, so three or five elements for a message fail, while an object may
    // carry extra keys. Key names are case-sensitive: "Role" counts as unknown and leaves role
    // missing. A repeated key fails even when both values are equal.
    const Case cases[] = {
        {R"({"messages":[]})", std::nullopt},
        {R"([[]])", std::nullopt},
        {R"({})", JsonReadFailure::MissingField},
        {R"({"messages":null})", JsonReadFailure::WrongKind},
        {R"({"messages":{}})", JsonReadFailure::WrongKind},
        {R"({"messages":[{"id":1,"Role":"user","content":"c","createdAt":"t"}]})", JsonReadFailure::MissingField},
        {R"({"messages":[{"id":1,"role":"user","role":"user","content":"c","createdAt":"t"}]})",
         JsonReadFailure::DuplicateField},
        {R"({"messages":[{"id":1,"role":"user","content":"c","createdAt":"t"},{"id":2,"role":"user","content":"c"}]})",
         JsonReadFailure::MissingField},
        {R"({"messages":[[1,"user","c"]]})", JsonReadFailure::WrongArity},
        {R"({"messages":[[1,"user","c","t","x"]]})", JsonReadFailure::WrongArity},
        {R"({"messages":[{"id":1,"role":"user","content":"c","createdAt":"t"},]})", JsonReadFailure::Malformed},
        {R"({"messages":[{"id":1,"role":"user","content":null,"createdAt":"t"}]})", JsonReadFailure::WrongKind},
        {R"({"messages":[],"messages":[]})", JsonReadFailure::DuplicateField},
    };
    for (const Case& c : cases) EXPECT_EQ(failure_of(parse_history_response(c.body)), c.expected) << c.body;
}

TEST(HistoryWire, ContinuityAnswerAndArchive) {
    auto read = parse_continuity_response(with_value(kContinuity, "7"));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->continuity.entries.size(), 1u);
    EXPECT_EQ(
        write_timeline_entries(read->continuity.entries),
        R"([{"handoffId":7,"title":"T","originChannel":"web","approvalState":"none","updatedAt":"u","expiresAt":"e"}])");

    struct Case {
        std::string body;
        std::optional<JsonReadFailure> expected;
    };
    // In [[[]]] the nested arrays are the answer, its continuity and an empty list of entries. An
    // empty array for continuity is thus a record with no fields, which gives WrongArity, whereas
    // null gives WrongKind. Entries in array and object form may be mixed in one list.
    const Case cases[] = {
        {R"({"continuity":{"entries":[]},"x":1})", std::nullopt},
        {R"([[[]]])", std::nullopt},
        {R"({"continuity":null})", JsonReadFailure::WrongKind},
        {R"({"continuity":[]})", JsonReadFailure::WrongArity},
        {R"({"continuity":{}})", JsonReadFailure::MissingField},
        {R"({"continuity":{"entries":[[1,"T","web","none","u"]]}})", JsonReadFailure::WrongArity},
        {R"({"continuity":{"entries":[[1,"T","web","none","u","e"],{"handoffId":2}]}})", JsonReadFailure::MissingField},
    };
    for (const Case& c : cases) EXPECT_EQ(failure_of(parse_continuity_response(c.body)), c.expected) << c.body;

    // Only the status is kept; the handoffId in this answer is dropped as an unknown key and does
    // not reappear in the output.
    auto archived = parse_archive_result(R"({"status":"archived","handoffId":42})");
    ASSERT_TRUE(archived);
    core::JsonWriter out;
    write_archive_result(*archived, out);
    EXPECT_EQ(out.text(), R"({"status":"archived"})");
    EXPECT_EQ(failure_of(parse_archive_result(R"({"status":1})")), JsonReadFailure::WrongKind);
    EXPECT_EQ(failure_of(parse_archive_result(R"({})")), JsonReadFailure::MissingField);
    EXPECT_TRUE(parse_archive_result(R"(["archived"])"));

    EXPECT_EQ(write_continuity_archive_request({42}), R"({"handoffId":42})");
    // Negative ids are written as they are; the writer applies no range check.
    EXPECT_EQ(write_continuity_archive_request({-1}), R"({"handoffId":-1})");
}

TEST(HistoryWire, InboxAnswer) {
    // The tasks cover completedAt being absent, a string, null, and null in array form. The tasks
    // also come before pendingQuestions, which is allowed because object keys have no fixed order.
    auto read = parse_inbox_response(
        R"({"inbox":{"tasks":[{"id":1,"title":"A \"q\"\nB","status":"open","createdAt":"c"},)"
        R"({"id":2,"title":"ação","status":"done","createdAt":"c","completedAt":"d"},)"
        R"({"id":3,"title":"","status":"done","createdAt":"c","completedAt":null},[4,"t","s","c",null]],)"
        R"("pendingQuestions":-2}})");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->inbox.pendingQuestions, -2);
    ASSERT_EQ(read->inbox.tasks.size(), 4u);
    // An absent completedAt and a null one both read as empty, and the output below writes null
    // for both. The first task therefore gains a key it did not arrive with.
    EXPECT_FALSE(read->inbox.tasks[0].completedAt);
    EXPECT_EQ(read->inbox.tasks[1].completedAt, "d");
    EXPECT_FALSE(read->inbox.tasks[2].completedAt);
    EXPECT_FALSE(read->inbox.tasks[3].completedAt);
    core::JsonWriter out;
    write_inbox_body(read->inbox, out);
    EXPECT_EQ(
        out.text(),
        R"({"pendingQuestions":-2,"tasks":[{"id":1,"title":"A \"q\"\nB","status":"open","createdAt":"c","completedAt":null},)"
        R"({"id":2,"title":"ação","status":"done","createdAt":"c","completedAt":"d"},)"
        R"({"id":3,"title":"","status":"done","createdAt":"c","completedAt":null},)"
        R"({"id":4,"title":"t","status":"s","createdAt":"c","completedAt":null}]})");

    struct Case {
        std::string body;
        std::optional<JsonReadFailure> expected;
    };
    // The inbox given as an array of one object fails on kind, not on length: its first element is
    // read as pendingQuestions before the missing second one is noticed. The array form of a task
    // cannot leave out completedAt, so four elements fail. A null completedAt counts as seen,
    // which makes a later one a duplicate.
    const Case cases[] = {
        {R"({"inbox":{"pendingQuestions":[],"tasks":[]}})", JsonReadFailure::WrongKind},
        {R"({"inbox":[{"id":1,"title":"t","status":"s","createdAt":"c"}]})", JsonReadFailure::WrongKind},
        {R"({"inbox":{"pendingQuestions":0,"tasks":[[4,"t","s","c"]]}})", JsonReadFailure::WrongArity},
        {R"({"inbox":{"pendingQuestions":0,"tasks":[{"id":1,"title":"t","status":"s","createdAt":"c","completedAt":5}]}})",
         JsonReadFailure::WrongKind},
        {R"({"inbox":{"pendingQuestions":0,"tasks":[{"id":1,"title":"t","status":"s","createdAt":"c","completedAt":null,"completedAt":"d"}]}})",
         JsonReadFailure::DuplicateField},
        {R"({"inbox":{"pendingQuestions":0}})", JsonReadFailure::MissingField},
        {R"({"inbox":null})", JsonReadFailure::WrongKind},
    };
    for (const Case& c : cases) EXPECT_EQ(failure_of(parse_inbox_response(c.body)), c.expected) << c.body;
}
