// What the authorization connection's conversation leaves in memory: blocks released while a command
// runs, by our code, libcurl and OpenSSL, are searched for the tokens it carried.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "allocation_probe.hpp"
#include "commands/conversation_fixture.hpp"
#include "commands/quorvane_chat_commands.hpp"
#include "commands/quorvane_history_command.hpp"
#include "core/json_arguments.hpp"
#include "core/wiping_allocation.hpp"
#include "quorvane_client/authorization_settings.hpp"
#include "quorvane_client/connection_token_refresh.hpp"

namespace tavra::commands::testing {
namespace {

using ConnectionMemoryTest = ConversationTest;

// The access token goes out only in the Authorization header; no block that held that header is
// released unwiped, by a chat, a chat whose reply is looked up, a send with files or a history read.
TEST_F(ConnectionMemoryTest, NoCommandReleasesItsAuthorizationHeaderUnwiped) {
    const std::string marker = "Bearer " + std::string(quorvane::kAccessTokenPrefix);
    const auto text = core::JsonArguments::from_text(R"({"content":"oi"})");
    const auto media = core::JsonArguments::from_text(
        R"({"content":"oi","attachments":[{"name":"a.png","mimeType":"image/png","bytes":[1,2,3]}]})");
    const auto none = core::JsonArguments::from_text("{}");
    const std::pair<std::string_view, std::function<CommandAnswer()>> commands[] = {
        {"chat", [&] { return send_quorvane_message(state_, store_, kMainWindow, text, sleeper_.sleeper()); }},
        {"looked-up chat",
         [&] {
             simulator_.use_scenario(*simulator::scenario_named("stream-cut"));
             auto answer = send_quorvane_message(state_, store_, kMainWindow, text, sleeper_.sleeper());
             simulator_.use_scenario(*simulator::scenario_named("normal"));
             return answer;
         }},
        {"media",
         [&] { return send_quorvane_message_with_media(state_, store_, kMainWindow, media, sleeper_.sleeper()); }},
        {"history", [&] { return read_quorvane_history(state_, store_, kMainWindow, none); }},
    };
    for (const auto& [name, run] : commands) {
        SCOPED_TRACE(name);
        test::watch_released_blocks(marker);
        const CommandAnswer answer = run();
        const bool header_released = test::stop_watching_released_blocks();
        EXPECT_EQ(answer.kind, CommandAnswer::Kind::Value) << answer.text;
        EXPECT_FALSE(header_released);
    }
    EXPECT_EQ(count(kLookup), 1U);
}

// A refresh sends the refresh token and reads a grant of both tokens; a chat refreshes, then sends
// the access token. Those texts pass through libcurl's request buffers and OpenSSL's record buffers
// as well as ours, and none is released still holding a token.
TEST_F(ConnectionMemoryTest, NoTokenIsReleasedUnwipedByAChatOrARefresh) {
    const core::WipingAllocation installed = core::install_wiping_allocation();
    EXPECT_TRUE(installed.openssl) << "OpenSSL took the functions before its first allocation";
    EXPECT_TRUE(installed.curl);
    const auto text = core::JsonArguments::from_text(R"({"content":"oi"})");
    const std::pair<std::string_view, std::function<CommandAnswer()>> commands[] = {
        {"chat", [&] { return send_quorvane_message(state_, store_, kMainWindow, text, sleeper_.sleeper()); }},
        {"refresh",
         [&] {
             const bool refreshed = quorvane::refresh_connection_token(state_, store_).ok();
             return refreshed ? value_answer("{}") : failure_answer("refresh failed");
         }},
    };
    for (const auto& [name, run] : commands) {
        SCOPED_TRACE(name);
        test::watch_released_blocks({quorvane::kAccessTokenPrefix, quorvane::kRefreshTokenPrefix});
        const CommandAnswer answer = run();
        const bool token_released = test::stop_watching_released_blocks();
        EXPECT_EQ(answer.kind, CommandAnswer::Kind::Value) << answer.text;
        EXPECT_FALSE(token_released);
    }
    EXPECT_EQ(count(kRefresh), 2U);
}

}  // namespace
}  // namespace tavra::commands::testing
