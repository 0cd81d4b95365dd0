/*
 * Tests the two commands that list recent work and archive one task of it, against a simulated
 * service. Both check window and connection status first, then refresh the access token, check the
 * granted scopes, send one request and pass on a strictly checked form of the answer. Tests either
 * use the simulator's own task list or script a raw answer for the path, then compare the
 * command's answer as text. Archiving has separate texts for a lost connection, a missing
 * permission and an expired one, where reading uses its general failure text for the last two.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "commands/conversation_fixture.hpp"
#include "commands/recent_work_commands.hpp"

namespace tavra::commands::testing {
namespace {

inline constexpr std::string_view kTimeline = simulator::kTimelinePath;
inline constexpr std::string_view kArchive = simulator::kArchivePath;

// The defaults make an entry that passes the checks, so a case needs to name just the field it
// spoils. The keys stand in the order the command answers them, which matters because answers are
// compared as text.
Json entry(std::int64_t id, std::string_view title = "Tarefa", std::string_view channel = "web",
           std::string_view approval = "none") {
    return Json{{"handoffId", id},           {"title", title},   {"originChannel", channel},
                {"approvalState", approval}, {"updatedAt", "u"}, {"expiresAt", "e"}};
}

Json entry_of(const simulator::RecentTask& task) {
    return Json{{"handoffId", task.handoffId},         {"title", task.title},
                {"originChannel", task.originChannel}, {"approvalState", task.approvalState},
                {"updatedAt", task.updatedAt},         {"expiresAt", task.expiresAt}};
}

std::string timeline_body(const std::vector<Json>& entries) {
    return Json{{"continuity", {{"entries", entries}}}}.dump();
}

// Wraps both commands with the fixture's state and store, and scripts raw answers at the
// simulator. The window defaults to the accepted one, so tests name a window just to have it
// refused.
class RecentWorkTest : public ConversationTest {
protected:
    CommandAnswer read(std::string_view window = kMainWindow) {
        return read_quorvane_continuity(state_, store_, window, core::JsonArguments::from_text("{}"));
    }
    CommandAnswer archive(std::int64_t handoff_id, std::string_view window = kMainWindow) {
        return archive_quorvane_continuity(state_, store_, window,
                                           core::JsonArguments::from_text(Json{{"handoffId", handoff_id}}.dump()));
    }
    // Takes the body as raw text, so a test can send sizes, key orders and shapes that the
    // simulator would not produce itself.
    void answer_timeline(std::string body) {
        simulator_.http().answer("GET", std::string(kTimeline), json_reply(200, std::move(body)));
    }
    void answer_archive(int status, std::string body) {
        simulator_.http().answer("POST", std::string(kArchive), json_reply(status, std::move(body)));
    }
};

TEST_F(RecentWorkTest, AnswersTheRecentWorkAsTheServiceListsIt) {
    Json expected = Json::array();
    for (const simulator::RecentTask& task : simulator_.recent_work()) expected.push_back(entry_of(task));
    // Guards the comparison below: with an empty simulator list, an empty answer would match and
    // prove nothing.
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_EQ(read(), value_answer(expected.dump()));

    const auto gets = requests(kTimeline);
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_EQ(gets[0].method, "GET");
    EXPECT_EQ(header(gets[0], "Accept"), "application/json");
    EXPECT_EQ(header(gets[0], "Authorization"), latest_bearer());
    // The refresh before the read can replace the refresh token. The store must hold the one the
    // service now accepts, or the next refresh would present an outdated one.
    EXPECT_EQ(stored_token(), simulator_.current_refresh_token());
}

TEST_F(RecentWorkTest, ChecksEveryEntryAndNeverAnswersPartOfTheList) {
    struct Case {
        const char* why;
        std::string body;
        std::optional<std::string> answer;  // none: the failure text
    };
    // "é" takes two bytes in UTF-8, so this is 80 characters and 160 bytes, the longest title
    // accepted. Adding "x" gives 81 characters but 161 bytes, which is refused: the limit counts
    // bytes.
    const std::string eighty_twos = [] {
        std::string s;
        for (int i = 0; i < 80; ++i) s += "é";
        return s;
    }();
    // Five entries are the most a list may hold. They also cover an empty title, the three
    // accepted channels, a pending approval and the largest 64-bit id.
    const std::vector<Json> five{entry(1), entry(2, "", "vorn", "pending"), entry(3, "t", "whatsapp"), entry(4),
                                 entry(std::numeric_limits<std::int64_t>::max())};
    std::vector<Json> six = five;
    six.push_back(entry(6));
    // Puts a good entry before the bad one, so a command that skipped bad entries would answer a
    // list of one instead of failing.
    const auto with = [](const Json& bad) { return timeline_body({entry(1), bad}); };
    // The extra-keys case also sends the known keys in reverse order; the answer must come in the
    // command's own order. Its empty time fields are passed on unchecked.
    const Case cases[] = {
        {"no entries", timeline_body({}), "[]"},
        {"five entries, any positive id, an empty title", timeline_body(five), Json(five).dump()},
        {"six entries", timeline_body(six), std::nullopt},
        {"title of 160 bytes", timeline_body({entry(1, eighty_twos)}), Json::array({entry(1, eighty_twos)}).dump()},
        {"title of 161 bytes in 81 characters", with(entry(2, eighty_twos + "x")), std::nullopt},
        {"handoffId 0", with(entry(0)), std::nullopt},
        {"handoffId -1", with(entry(-1)), std::nullopt},
        {"originChannel telegram", with(entry(2, "t", "telegram")), std::nullopt},
        {"originChannel Web", with(entry(2, "t", "Web")), std::nullopt},
        {"empty originChannel", with(entry(2, "t", "")), std::nullopt},
        {"approvalState approved", with(entry(2, "t", "web", "approved")), std::nullopt},
        {"extra keys are not passed on",
         R"({"continuity":{"mode":"x","entries":[{"expiresAt":"","updatedAt":"","approvalState":"none",)"
         R"("originChannel":"web","title":"t","handoffId":9,"more":{}}]}})",
         R"([{"handoffId":9,"title":"t","originChannel":"web","approvalState":"none","updatedAt":"","expiresAt":""}])"},
        {"continuity null", R"({"continuity":null})", std::nullopt},
        {"exactly 128 KiB", padded_to(timeline_body({entry(1)}), 131072), Json::array({entry(1)}).dump()},
        {"one byte more", padded_to(timeline_body({entry(1)}), 131073), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        answer_timeline(c.body);
        // A case without an expected answer must give the one failure text, whatever was wrong
        // with the body.
        EXPECT_EQ(read(), c.answer ? value_answer(*c.answer) : failure_answer(kRecentWorkFailure));
    }
}

TEST_F(RecentWorkTest, ReadingFailsWithItsOneTextAndAskForNothingWhenItCannot) {
    // A wrong window gets the same text as a missing connection, and the counts below show that
    // neither touches the service or the store.
    EXPECT_EQ(read("avatar"), failure_answer(kRecentWorkNotConnected));
    set_status(quorvane::ConnectionWord::Authorizing);
    EXPECT_EQ(read(), failure_answer(kRecentWorkNotConnected));
    EXPECT_EQ(all_requests(), 0u);
    EXPECT_EQ(store_.call_count(), 0u);
    set_status(quorvane::ConnectionWord::Connected);

    simulator_.grant_scopes({"desktop:history:read", "desktop:activity:read"});
    // A missing scope has no text of its own here, and the timeline request is not sent.
    EXPECT_EQ(read(), failure_answer(kRecentWorkFailure));
    EXPECT_EQ(count(kTimeline), 0u);
    simulator_.grant_scopes(simulator::default_scopes());

    // A 201 with a valid body is accepted, while 304 and 500 fail with that same body, so the
    // status is what refuses them.
    simulator_.http().answer("GET", std::string(kTimeline), json_reply(201, timeline_body({})));
    EXPECT_EQ(read(), value_answer("[]"));
    for (const int status : {304, 500}) {
        simulator_.http().answer("GET", std::string(kTimeline), json_reply(status, timeline_body({})));
        EXPECT_EQ(read(), failure_answer(kRecentWorkFailure)) << status;
    }

    simulator::Scenario ended;
    ended.refresh_not_found = true;
    simulator_.use_scenario(ended);
    EXPECT_EQ(read(), failure_answer(kRecentWorkFailure));
    // A refresh the service does not recognise also changes the connection status, so later
    // commands are refused before they send anything.
    EXPECT_EQ(connection(), quorvane::ConnectionWord::Failed);
}

TEST_F(RecentWorkTest, ArchivesAListedTaskWithExactlyItsId) {
    EXPECT_EQ(archive(101), value_answer(R"({"status":"archived"})"));
    const auto posts = requests(kArchive);
    ASSERT_EQ(posts.size(), 1u);
    // Compared as text, so an additional field in the request would fail as well.
    EXPECT_EQ(posts[0].body, R"({"handoffId":101})");
    EXPECT_EQ(header(posts[0], "Content-Type"), "application/json");
    EXPECT_EQ(header(posts[0], "Accept"), "application/json");
    EXPECT_EQ(header(posts[0], "Authorization"), latest_bearer());
    ASSERT_EQ(simulator_.recent_work().size(), 1u);
    EXPECT_EQ(simulator_.recent_work()[0].handoffId, 102);

    // Gone already: the service's verdict is still a success, for the page to tell the user.
    EXPECT_EQ(archive(101), value_answer(R"({"status":"skipped"})"));
}

// The timeline lists any positive 64-bit id, and every task it lists can be archived.
TEST_F(RecentWorkTest, EveryTaskTheTimelineListsCanBeArchived) {
    // 2147483647 is the largest signed 32-bit number and the next id is one above it, so an id
    // narrowed to 32 bits on the way would fail here.
    for (const std::int64_t id :
         {std::int64_t{2147483647}, std::int64_t{2147483648}, std::numeric_limits<std::int64_t>::max()}) {
        simulator_.set_recent_work({{id, "Tarefa longa", "vorn", "none", "u", "e"}});
        ASSERT_EQ(read(), value_answer(Json::array({entry_of(simulator_.recent_work()[0])}).dump()));
        EXPECT_EQ(archive(id), value_answer(R"({"status":"archived"})")) << id;
        EXPECT_TRUE(simulator_.recent_work().empty()) << id;
    }
    // A double cannot hold this number exactly and would round it to 9223372036854775808, so the
    // exact digits show that the id stayed an integer.
    EXPECT_EQ(requests(kArchive).back().body, R"({"handoffId":9223372036854775807})");

    const std::size_t refreshes = count(kRefresh);
    for (const std::int64_t id : {std::int64_t{0}, std::int64_t{-5}, std::numeric_limits<std::int64_t>::min()}) {
        EXPECT_EQ(archive(id), failure_answer(kArchiveFailure)) << id;
    }
    // Ids of zero or below are refused before the token is refreshed, so an invalid argument costs
    // no request.
    EXPECT_EQ(count(kRefresh), refreshes);
}

TEST_F(RecentWorkTest, ArchivingAcceptsOnlyTheServicesThreeVerdicts) {
    struct Case {
        const char* why;
        int status;
        std::string body;
        std::optional<std::string> answer;
    };
    // The answer is rebuilt from the verdict alone, which drops extra keys. Verdicts must match
    // exactly, case included, and the size limit is 1024 bytes, far below the timeline's 131072.
    // The 409 fails despite a valid body.
    const Case cases[] = {
        {"error is a verdict", 200, R"({"status":"error"})", R"({"status":"error"})"},
        {"extra keys dropped", 200, R"({"at":1,"status":"skipped"})", R"({"status":"skipped"})"},
        {"done", 200, R"({"status":"done"})", std::nullopt},
        {"ARCHIVED", 200, R"({"status":"ARCHIVED"})", std::nullopt},
        {"empty", 200, R"({"status":""})", std::nullopt},
        {"exactly 1024 bytes", 200, padded_to(R"({"status":"archived"})", 1024), R"({"status":"archived"})"},
        {"1025 bytes", 200, padded_to(R"({"status":"archived"})", 1025), std::nullopt},
        {"409", 409, R"({"status":"archived"})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        answer_archive(c.status, c.body);
        // Id 7 is not in the simulator's list, which does not matter because the scripted answer
        // is sent instead of a looked-up one.
        EXPECT_EQ(archive(7), c.answer ? value_answer(*c.answer) : failure_answer(kArchiveFailure));
    }
}

TEST_F(RecentWorkTest, ArchivingNamesAnEndedConnectionAndAMissingPermission) {
    EXPECT_EQ(archive(101, "avatar"), failure_answer(kArchiveNotConnected));
    set_status(quorvane::ConnectionWord::Failed);
    EXPECT_EQ(archive(101), failure_answer(kArchiveNotConnected));
    EXPECT_EQ(all_requests(), 0u);
    set_status(quorvane::ConnectionWord::Connected);

    simulator_.grant_scopes({"desktop:chat:write"});
    // Unlike reading, archiving tells the user that the permission is missing, and it does so
    // without sending the archive request.
    EXPECT_EQ(archive(101), failure_answer(kArchiveNotAvailable));
    EXPECT_EQ(count(kArchive), 0u);

    simulator::Scenario ended;
    ended.refresh_not_found = true;
    simulator_.use_scenario(ended);
    EXPECT_EQ(archive(101), failure_answer(kArchiveExpired));
    EXPECT_EQ(connection(), quorvane::ConnectionWord::Failed);
    // Both tasks are still listed, so none of the refused attempts archived anything.
    EXPECT_EQ(simulator_.recent_work().size(), 2u);
}

}  // namespace
}  // namespace tavra::commands::testing
