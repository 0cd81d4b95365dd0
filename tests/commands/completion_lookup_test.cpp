/*
 * Drives the chat completion lookup against scripted HTTP answers, then once through a whole chat
 * send in real time. The table test installs a list of answers for each case, runs one lookup with
 * a recording sleeper, and compares the result with how many requests and pauses that case added.
 * The second test cuts a chat reply short, so that the send falls back to lookups, and measures
 * the time between their arrivals. Simulator, sleeper and store come from the fixture and are
 * rebuilt for each test, but shared by all rows of the table.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/conversation_fixture.hpp"
#include "commands/quorvane_chat_commands.hpp"
#include "quorvane_client/completion_lookup.hpp"
#include "quorvane_client/connection_client.hpp"

namespace tavra::commands::testing {
namespace {

constexpr std::string_view kId = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr std::string_view kToken = "vorn_at2_lookup-token";

class CompletionLookupTest : public ConversationTest {
protected:
    // Installs the answers before the client makes its first request. The recording sleeper
    // returns at once, so even a case with three pauses costs no waiting time.
    Result<std::string, quorvane::ConversationCode> look_up(std::vector<test::ScriptedAnswer> answers) {
        simulator_.http().answer_in_turn("GET", std::string(kLookup), std::move(answers));
        auto client = quorvane::build_connection_client();
        EXPECT_TRUE(client.ok());
        return quorvane::lookup_chat_completion(*client, kToken, kId, sleeper_.sleeper());
    }
};

test::ScriptedAnswer status(std::string_view word) { return json_reply(200, Json{{"status", word}}.dump()); }
test::ScriptedAnswer completed(std::string_view content) {
    return json_reply(200, Json{{"status", "completed"}, {"content", content}}.dump());
}

TEST_F(CompletionLookupTest, AsksAtMostThreeTimesWithAPauseAfterEveryAnswerNotReadyYet) {
    struct Case {
        const char* why;
        // May hold fewer answers than requests: the first row lists one pending answer and expects
        // three requests, so it relies on the last answer being repeated.
        std::vector<test::ScriptedAnswer> answers;
        std::optional<std::string> reply;  // none: ChatInterrupted
        std::size_t requests;
        std::size_t pauses;
    };
    // Only a pending or blank answer earns another try; any other outcome ends the lookup at its
    // first occurrence. The 404 row carries a valid completed body to show that the HTTP status
    // decides first. The size limit is inclusive: 131072 bytes (128 * 1024) pass and 131073 fail.
    const Case cases[] = {
        {"pending three times", {status("pending")}, std::nullopt, 3, 3},
        {"pending, then completed", {status("pending"), completed("pronto")}, "pronto", 2, 1},
        {"blank, then completed", {completed(" \n\u00a0"), completed("pronto")}, "pronto", 2, 1},
        {"pending twice, then completed", {status("pending"), status("pending"), completed("ok")}, "ok", 3, 2},
        {"blanks around the reply stay", {completed("  pronto \n")}, "  pronto \n", 1, 0},
        {"not found", {status("not_found")}, std::nullopt, 1, 0},
        {"failed", {status("failed")}, std::nullopt, 1, 0},
        {"pending, then failed", {status("pending"), status("failed")}, std::nullopt, 2, 1},
        {"unknown status", {status("done")}, std::nullopt, 1, 0},
        {"completed without content", {status("completed")}, std::nullopt, 1, 0},
        {"not JSON", {json_reply(200, "pronto")}, std::nullopt, 1, 0},
        {"status 404", {json_reply(404, R"({"status":"completed","content":"x"})")}, std::nullopt, 1, 0},
        {"status 500", {json_reply(500, "{}")}, std::nullopt, 1, 0},
        {"status 401", {json_reply(401, "{}")}, std::nullopt, 1, 0},
        {"exactly 128 KiB",
         {json_reply(200, padded_to(R"({"status":"completed","content":"ok"})", 131072))},
         "ok",
         1,
         0},
        {"one byte more",
         {json_reply(200, padded_to(R"({"status":"completed","content":"ok"})", 131073))},
         std::nullopt,
         1,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Requests and pauses pile up over the rows, so each row is judged by the difference from
        // these starting counts.
        const std::size_t before = count(kLookup);
        const std::size_t paused = sleeper_.pauses().size();

        const auto result = look_up(c.answers);

        if (c.reply) {
            // Must be fatal, because the next line dereferences the result.
            ASSERT_TRUE(result.ok());
            EXPECT_EQ(*result, *c.reply);
        } else {
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error(), quorvane::ConversationCode::ChatInterrupted);
        }
        EXPECT_EQ(count(kLookup) - before, c.requests);
        EXPECT_EQ(sleeper_.pauses().size() - paused, c.pauses);
    }
    // Covers the pauses of all rows together, eight in total, including the one that follows a
    // third and last pending answer.
    for (const auto pause : sleeper_.pauses()) EXPECT_EQ(pause, milliseconds(700));
    for (const test::RecordedRequest& request : requests(kLookup)) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.target, "/api/desktop/v2/chat/completion?clientMessageId=" + std::string(kId));
        EXPECT_EQ(header(request, "Accept"), "application/json");
        EXPECT_EQ(header(request, "Authorization"), "Bearer " + std::string(kToken));
        EXPECT_TRUE(request.body.empty());
    }
}

// The one test that waits for real: the pauses between lookups, measured where the service received
// the requests.
TEST_F(CompletionLookupTest, LookupsReachTheServiceAtLeast700MillisecondsApart) {
    // The chat reply breaks off after 60 bytes and every lookup stays pending, which forces the
    // full run of three lookups before the send gives up.
    Scenario lost;
    lost.chat_fault = ChatFault::CutAfterBytes;
    lost.cut_after_bytes = 60;
    lost.lookup = LookupBehaviour::AlwaysPending;
    simulator_.use_scenario(lost);

    // No sleeper is passed here, unlike in the table test, so the real pauses apply.
    EXPECT_EQ(send_quorvane_message(state_, store_, kMainWindow, core::JsonArguments::from_text(R"({"content":"oi"})")),
              failure_answer(kSendMessageInterrupted));

    const auto lookups = requests(kLookup);
    // Three lookups give two gaps to measure. Without this check an empty list would skip the loop
    // and pass.
    ASSERT_EQ(lookups.size(), 3u);
    for (std::size_t i = 1; i < lookups.size(); ++i) {
        const auto gap = lookups[i].arrived - lookups[i - 1].arrived;
        EXPECT_GE(gap, milliseconds(700));
        // The upper bound is loose, since a gap also contains the request's own travel time.
        EXPECT_LT(gap, milliseconds(5000));
    }
}

}  // namespace
}  // namespace tavra::commands::testing
