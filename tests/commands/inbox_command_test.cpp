/*
 * Reads the activity inbox from a simulated service and checks the answer as exact JSON text. The
 * service wraps its data in an "inbox" object and the command answers without that wrapper, so
 * inbox_body() and answer_of() build the two sides from the same count and tasks. The tests cover
 * normal answers, bodies at and past the limits, and cases where no inbox request may be made.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "commands/conversation_fixture.hpp"
#include "commands/inbox_command.hpp"

namespace tavra::commands::testing {
namespace {

inline constexpr std::string_view kInbox = simulator::kActivityInboxPath;

// completedAt is null because that is how the command answers a task without a completion, so the
// same object serves as input and as expected output.
Json task(std::int64_t id, std::string_view title = "t", std::string_view created_at = "c") {
    return Json{{"id", id}, {"title", title}, {"status", "s"}, {"createdAt", created_at}, {"completedAt", nullptr}};
}

std::string inbox_body(std::int64_t pending, const std::vector<Json>& tasks) {
    return Json{{"inbox", {{"pendingQuestions", pending}, {"tasks", tasks}}}}.dump();
}

std::string answer_of(std::int64_t pending, const std::vector<Json>& tasks) {
    return Json{{"pendingQuestions", pending}, {"tasks", tasks}}.dump();
}

class InboxTest : public ConversationTest {
protected:
    CommandAnswer read(std::string_view window = kMainWindow) {
        return read_quorvane_inbox(state_, store_, window, core::JsonArguments::from_text("{}"));
    }
};

TEST_F(InboxTest, AnswersTheCountFirstAndAMissingCompletionAsNull) {
    // The second task has an empty completion time, which must come out as null and not as an
    // empty text. Its negative id and other empty texts pass unchanged.
    simulator_.set_inbox(
        3, {{7, "Resumo", "completed", "2031-05-02T08:00:00Z", "2031-05-02T08:03:00Z"}, {-8, "", "", "", ""}});
    EXPECT_EQ(read(),
              value_answer(R"({"pendingQuestions":3,"tasks":[)"
                           R"({"id":7,"title":"Resumo","status":"completed","createdAt":"2031-05-02T08:00:00Z",)"
                           R"("completedAt":"2031-05-02T08:03:00Z"},)"
                           R"({"id":-8,"title":"","status":"","createdAt":"","completedAt":null}]})"));
    const auto gets = requests(kInbox);
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_EQ(header(gets[0], "Accept"), "application/json");
    EXPECT_EQ(header(gets[0], "Authorization"), latest_bearer());

    // Without the key at all, too.
    simulator_.http().answer(
        "GET", std::string(kInbox),
        json_reply(200,
                   R"({"inbox":{"tasks":[{"id":1,"title":"t","status":"s","createdAt":"c"}],"pendingQuestions":0}})"));
    // The body lists the tasks before the count, yet the answer has the count first: the command
    // writes its own key order.
    EXPECT_EQ(read(), value_answer(answer_of(0, {task(1)})));
}

TEST_F(InboxTest, ChecksTheWholeAnswer) {
    struct Case {
        const char* why;
        std::string body;
        std::optional<std::string> answer;
    };
    std::vector<Json> twelve;
    for (int i = 0; i < 12; ++i) twelve.push_back(task(i));
    std::vector<Json> thirteen = twelve;
    thirteen.push_back(task(12));
    const std::string t160(160, 'x');
    const std::string c40(40, '9');
    // The largest values that pass are twelve tasks, 160 title bytes and 40 createdAt bytes. The
    // 161-byte title sits in the second of two tasks, so a valid first task does not save the
    // answer.
    const Case cases[] = {
        {"empty inbox", inbox_body(0, {}), answer_of(0, {})},
        {"twelve tasks", inbox_body(2, twelve), answer_of(2, twelve)},
        {"thirteen tasks", inbox_body(2, thirteen), std::nullopt},
        {"negative count", inbox_body(-1, {}), std::nullopt},
        {"count as a list", R"({"inbox":{"pendingQuestions":[],"tasks":[]}})", std::nullopt},
        {"count as text", R"({"inbox":{"pendingQuestions":"1","tasks":[]}})", std::nullopt},
        {"title of 160 bytes, createdAt of 40", inbox_body(0, {task(1, t160, c40)}),
         answer_of(0, {task(1, t160, c40)})},
        {"title of 161 bytes", inbox_body(0, {task(1), task(2, t160 + "x")}), std::nullopt},
        {"createdAt of 41 bytes", inbox_body(0, {task(1, "t", c40 + "Z")}), std::nullopt},
        {"completedAt a number", R"({"inbox":{"pendingQuestions":0,"tasks":[[1,"t","s","c",5]]}})", std::nullopt},
        {"one byte too many", padded_to(inbox_body(0, {}), 131073), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        simulator_.http().answer("GET", std::string(kInbox), json_reply(200, c.body));
        EXPECT_EQ(read(), c.answer ? value_answer(*c.answer) : failure_answer(kInboxFailure));
    }
}

TEST_F(InboxTest, FailsWithItsOneTextAndAsksForNothingWhenItCannot) {
    // The wrong window and a missing connection share one text, and both are decided before any
    // request.
    EXPECT_EQ(read("avatar"), failure_answer(kInboxNotConnected));
    set_status(quorvane::ConnectionWord::NotConnected);
    EXPECT_EQ(read(), failure_answer(kInboxNotConnected));
    EXPECT_EQ(all_requests(), 0u);
    set_status(quorvane::ConnectionWord::Connected);

    // Scopes come with the refreshed grant, so one refresh is spent before the command can tell
    // that the inbox may not be read.
    simulator_.grant_scopes({"desktop:history:read", "desktop:continuity:read"});
    EXPECT_EQ(read(), failure_answer(kInboxFailure));
    EXPECT_EQ(count(kInbox), 0u);
    EXPECT_EQ(count(kRefresh), 1u);
}

}  // namespace
}  // namespace tavra::commands::testing
