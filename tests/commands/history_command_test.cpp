/*
 * Drives the history read against a simulated service and compares each answer with an expected
 * value or failure text. The tests go through read(), which uses the fixture's shared state and
 * store; read_answering() first scripts the body the service returns. A table feeds bodies at and
 * past the limits, and the last test moves from refusals made before any request to failures that
 * follow one. Values are compared as JSON text, so key order counts too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/conversation_fixture.hpp"
#include "commands/quorvane_chat_commands.hpp"
#include "commands/quorvane_history_command.hpp"

namespace tavra::commands::testing {
namespace {

class HistoryCommandTest : public ConversationTest {
protected:
    CommandAnswer read(std::string_view window = kMainWindow) {
        return read_quorvane_history(state_, store_, window, core::JsonArguments::from_text("{}"));
    }
    // Puts a scripted 200 answer in place of the simulator's own history, so a test decides every
    // byte the command has to check.
    CommandAnswer read_answering(std::string body) {
        simulator_.http().answer("GET", std::string(kHistory), json_reply(200, std::move(body)));
        return read();
    }
};

// The defaults pass the command's checks, so a case that changes one argument fails for that
// argument alone. The keys stand in the order the command answers them.
Json message(std::int64_t id, std::string_view role = "user", std::string_view content = "oi",
             std::string_view created_at = "2031-05-04T10:00:00Z") {
    return Json{{"id", id}, {"role", role}, {"content", content}, {"createdAt", created_at}};
}

std::string messages_body(const std::vector<Json>& messages) { return Json{{"messages", messages}}.dump(); }

TEST_F(HistoryCommandTest, AnswersTheConversationAsTheServiceKeepsIt) {
    ASSERT_EQ(
        send_quorvane_message(state_, store_, kMainWindow, core::JsonArguments::from_text(R"({"content":"primeira"})"))
            .kind,
        CommandAnswer::Kind::Value);
    ASSERT_EQ(
        send_quorvane_message(state_, store_, kMainWindow, core::JsonArguments::from_text(R"({"content":"segunda"})"))
            .kind,
        CommandAnswer::Kind::Value);

    // Expected messages come from the simulator's own entries, so ids and times need not be known
    // beforehand. Requiring four entries after two sends keeps the comparison from passing on an
    // empty list.
    Json expected = Json::array();
    for (const simulator::HistoryEntry& entry : simulator_.history()) {
        expected.push_back(message(entry.id, entry.role, entry.content, entry.createdAt));
    }
    ASSERT_EQ(expected.size(), 4u);
    EXPECT_EQ(read(), value_answer(expected.dump()));

    const auto gets = requests(kHistory);
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_EQ(gets[0].method, "GET");
    EXPECT_EQ(gets[0].target, "/api/desktop/v2/chat/history?limit=50");
    EXPECT_EQ(header(gets[0], "Accept"), "application/json");
    EXPECT_EQ(header(gets[0], "Authorization"), latest_bearer());
    EXPECT_EQ(stored_token(), simulator_.current_refresh_token());
}

TEST_F(HistoryCommandTest, ChecksEveryMessageAndNeverAnswersPartOfTheList) {
    struct Case {
        const char* why;
        std::string body;
        std::optional<std::string> answer;  // none: the failure text
    };
    std::vector<Json> hundred;
    for (int i = 0; i < 100; ++i) hundred.push_back(message(i));
    std::vector<Json> hundred_and_one = hundred;
    hundred_and_one.push_back(message(100));
    const std::string forty(40, 'x');
    // A valid message goes in front of the bad one, so answering just the good part of the list
    // would show up as a wrong answer.
    const auto one = [](const Json& m) { return messages_body({message(1), m}); };
    const std::string twenty_one_twos = [] {
        // Each é takes two bytes in UTF-8: 21 of them stay under 40 as characters but make 42
        // bytes, so a limit counted in characters would let this through.
        std::string s;
        for (int i = 0; i < 21; ++i) s += "é";
        return s;
    }();
    // Sizes are tried at the limit and one past it: 100 and 101 messages, 40 and 41 bytes of
    // createdAt, 131072 and 131073 bytes of body. The id 9223372036854775808 is 2 to the power 63,
    // one more than a signed 64-bit integer holds.
    const Case cases[] = {
        {"no messages", R"({"messages":[]})", "[]"},
        {"100 messages", messages_body(hundred), Json(hundred).dump()},
        {"101 messages", messages_body(hundred_and_one), std::nullopt},
        {"role system", one(message(2, "system")), std::nullopt},
        {"role User", one(message(2, "User")), std::nullopt},
        {"empty role", one(message(2, "")), std::nullopt},
        {"createdAt of 40 bytes", messages_body({message(2, "assistant", "x", forty)}),
         "[" + message(2, "assistant", "x", forty).dump() + "]"},
        {"createdAt of 41 bytes", one(message(2, "user", "x", forty + "x")), std::nullopt},
        {"createdAt of 21 characters, 42 bytes", one(message(2, "user", "x", twenty_one_twos)), std::nullopt},
        {"empty createdAt and content", messages_body({message(2, "user", "", "")}),
         "[" + message(2, "user", "", "").dump() + "]"},
        {"id 0 and a negative id", messages_body({message(0), message(-7)}),
         "[" + message(0).dump() + "," + message(-7).dump() + "]"},
        {"fractional id", R"({"messages":[{"id":1.5,"role":"user","content":"","createdAt":""}]})", std::nullopt},
        {"id past 64 bits", R"({"messages":[{"id":9223372036854775808,"role":"user","content":"","createdAt":""}]})",
         std::nullopt},
        {"extra keys are not passed on",
         R"({"extra":1,"messages":[{"createdAt":"t","content":"c","role":"user","id":3,"seen":true}]})",
         R"([{"id":3,"role":"user","content":"c","createdAt":"t"}])"},
        {"missing createdAt", R"({"messages":[{"id":3,"role":"user","content":"c"}]})", std::nullopt},
        {"exactly 128 KiB", padded_to(messages_body({message(1)}), 131072), "[" + message(1).dump() + "]"},
        {"one byte more", padded_to(messages_body({message(1)}), 131073), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(read_answering(c.body), c.answer ? value_answer(*c.answer) : failure_answer(kHistoryFailure));
    }
}

TEST_F(HistoryCommandTest, EveryFailureHasTheOneGenericText) {
    // These two refusals depend on the window and the connection word alone, so neither the
    // service nor the store may have been called.
    EXPECT_EQ(read("avatar"), failure_answer(kHistoryWindowRefusal));
    set_status(quorvane::ConnectionWord::Authorizing);
    EXPECT_EQ(read(), failure_answer(kHistoryNotConnected));
    EXPECT_EQ(all_requests(), 0u);
    EXPECT_EQ(store_.call_count(), 0u);
    set_status(quorvane::ConnectionWord::Connected);

    // This grant does not allow the history read, so the endpoint must stay unasked. The default
    // scopes have to come back before the status loop, or its requests would not be sent.
    simulator_.grant_scopes({"desktop:chat:write", "desktop:continuity:read"});
    EXPECT_EQ(read(), failure_answer(kHistoryFailure));
    EXPECT_EQ(count(kHistory), 0u);
    simulator_.grant_scopes(simulator::default_scopes());

    for (const int status : {401, 500}) {
        simulator_.http().answer("GET", std::string(kHistory), json_reply(status, "{}"));
        EXPECT_EQ(read(), failure_answer(kHistoryFailure));
    }
    // One request for each status: neither 401 nor 500 is tried again.
    EXPECT_EQ(count(kHistory), 2u);

    // Unlike the chat, an ended connection has no text of its own here.
    simulator::Scenario ended;
    ended.refresh_not_found = true;
    simulator_.use_scenario(ended);
    EXPECT_EQ(read(), failure_answer(kHistoryFailure));
    EXPECT_EQ(connection(), quorvane::ConnectionWord::Failed);
}

}  // namespace
}  // namespace tavra::commands::testing
