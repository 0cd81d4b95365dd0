// The records the page receives as the service sent them are written by their reading tables: what
// is read and written again must come out byte for byte, in the table's key order.

#include <gtest/gtest.h>

#include <string>

#include "core/json_reader.hpp"
#include "quorvane_client/history_wire.hpp"
#include "quorvane_client/proactive_wire.hpp"

namespace tavra::quorvane {
namespace {

// Reads a record of type T and writes it straight back. A text that can't be read gives
// "(unreadable)", which is not JSON and so can't equal an expected text: the failed read shows as
// an ordinary mismatch.
template <class T>
std::string read_and_write(std::string_view json) {
    const auto record = core::read_json<T>(json);
    if (!record) return "(unreadable)";
    core::JsonWriter out;
    core::write_value(out, *record);
    return std::move(out).take();
}

TEST(RecordRoundTrip, EveryRecordThePageGetsIsWrittenAsRead) {
    // The texts spell out unset optional members as null, because the writer prints them that way
    // and a left-out member wouldn't come back the same. The handoffId 9007199254740993 is 2^53 +
    // 1, which a double can't hold, so a detour through floating point would change its last
    // digit.
    const struct {
        const char* name;
        // Points to the read_and_write instance for the row's record type, which lets records of
        // different types share one loop.
        std::string (*round_trip)(std::string_view);
        std::string json;
    } cases[] = {
        {"history message", read_and_write<RemoteHistoryMessage>,
         R"({"id":-12,"role":"assistant","content":"linha \"1\"\né 😀\u0001","createdAt":"2026-12-01T10:00:00Z"})"},
        {"timeline entry", read_and_write<RemoteTimelineEntry>,
         R"({"handoffId":9007199254740993,"title":"T","originChannel":"web","approvalState":"pending","updatedAt":"u","expiresAt":"e"})"},
        {"inbox with a finished and an open task", read_and_write<InboxBody>,
         R"({"pendingQuestions":2,"tasks":[{"id":1,"title":"a","status":"done","createdAt":"c","completedAt":"d"},)"
         R"({"id":2,"title":"b","status":"open","createdAt":"c","completedAt":null}]})"},
        {"archive result", read_and_write<RemoteContinuityArchiveResult>, R"({"status":"archived"})"},
        {"notice with actions", read_and_write<RemoteProactiveEvent>,
         R"({"contractVersion":255,"eventId":"e1","type":"reminder","title":"<b>T</b>","body":"B","priority":"high",)"
         R"("createdAt":"c","dueAt":null,"expiresAt":"x","source":"s","notificationPrivacy":"full","status":"new",)"
         R"("availableActions":[{"actionId":"a1","kind":"snooze","label":"Adiar","riskLevel":"low",)"
         R"("requiresConfirmation":true,"expiresAt":"y"}]})"},
    };
    for (const auto& c : cases) {
        // Adds the record's name to a failure message, since one expectation serves all rows.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.round_trip(c.json), c.json);
    }
}

TEST(RecordRoundTrip, AListIsAnArrayAndEmptyIsEmpty) {
    EXPECT_EQ(write_history_messages({}), "[]");
    // Two messages show the comma between elements and that their order is kept.
    EXPECT_EQ(
        write_history_messages({{1, "user", "a", "t"}, {2, "assistant", "b", "u"}}),
        R"([{"id":1,"role":"user","content":"a","createdAt":"t"},{"id":2,"role":"assistant","content":"b","createdAt":"u"}])");
}

}  // namespace
}  // namespace tavra::quorvane
