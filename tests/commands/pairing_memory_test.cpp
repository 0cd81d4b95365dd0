// What the device pairing conversation leaves in memory, and how its commands meet a failed
// allocation: released blocks searched for a file's bytes, and large allocations failed as memory
// running out would fail them.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "allocation_probe.hpp"
#include "commands/paired_fixture.hpp"
#include "commands/pairing_chat_commands.hpp"
#include "commands/unified_history_command.hpp"
#include "core/json_arguments.hpp"
#include "pairing_client/pairing_client.hpp"
#include "pairing_client/pairing_media_upload.hpp"
#include "pairing_client/pairing_settings.hpp"
#include "pairing_client/pairing_token_refresh.hpp"
#include "secure_vault/refresh_token_shape.hpp"

namespace tavra::commands::testing {
namespace {

using connection::ConversationCode;

constexpr std::string_view kMarker = "\x01wipe-me-marker\xfe";

class PairingMemoryTest : public PairedFixture {
protected:
    // A file made of the marker over and over.
    static std::vector<std::uint8_t> marked_file() {
        std::vector<std::uint8_t> bytes;
        bytes.reserve(64 * kMarker.size());
        for (int i = 0; i < 64; ++i) bytes.insert(bytes.end(), kMarker.begin(), kMarker.end());
        return bytes;
    }

    // One upload of the marked file with this run's grant; whether any block released meanwhile
    // still held the file's bytes.
    Result<std::string, ConversationCode> upload_watching(std::vector<std::uint8_t>& bytes, bool& marker_released) {
        const auto client = pairing::build_pairing_client();
        if (!client) return ConversationCode::SetupRefused;
        const auto grant = pairing::refresh_pairing_token(state_, store_, *client);
        if (!grant) return ConversationCode::CredentialProblem;
        test::watch_released_blocks(kMarker);
        auto id = pairing::upload_pairing_media(*client, grant->access_token.view(), "a.png", "image/png", bytes);
        marker_released = test::stop_watching_released_blocks();
        return id;
    }

    // Every allocation of at least `size` made by the command, failed in turn: the command answers
    // its one failure text each time, and the success value once no failure is left to make. A
    // failure between the refresh's request and the storing of its token spends the stored token,
    // as a lost answer would: the computer is then paired again before the next run.
    template <class Run>
    void fail_each_large_allocation(std::size_t size, const CommandAnswer& success, std::string_view failure, Run run) {
        for (int n = 1;; ++n) {
            SCOPED_TRACE(n);
            const auto token = stored_token();
            if (!token || !service_.pairing_token_is_live(*token)) SetUp();
            test::fail_large_allocation(size, n);
            const CommandAnswer answer = run();
            if (!test::large_allocation_failed()) {
                EXPECT_EQ(answer, success);
                EXPECT_GT(n, 1) << "no allocation of that size was made";
                return;
            }
            EXPECT_EQ(answer, failure_answer(failure));
            ASSERT_LT(n, 50);
        }
    }
};

// Accepted or refused, the file's bytes are wiped once they went into the request, and so is the
// request body that carried them.
TEST_F(PairingMemoryTest, AnUploadLeavesNoCopyOfTheFileWhateverTheAnswer) {
    for (std::string_view scenario : {"normal", "pairing-upload-missing", "pairing-upload-unauthorized"}) {
        SCOPED_TRACE(scenario);
        service_.use_scenario(*simulator::scenario_named(scenario));
        std::vector<std::uint8_t> bytes = marked_file();
        bool marker_released = true;
        const auto id = upload_watching(bytes, marker_released);
        EXPECT_EQ(id.ok(), scenario == "normal");
        EXPECT_TRUE(bytes.empty());
        EXPECT_FALSE(marker_released);
        ASSERT_FALSE(service_.requests(simulator::kPairingUploadPath).empty());
        EXPECT_EQ(service_.requests(simulator::kPairingUploadPath).back().body.size(), 64 * kMarker.size());
    }
}

// The access token goes out only in the Authorization header; no block that held that header, nor
// either token of the refresh each command makes first, is released unwiped, by a send with files, a
// text send or a history read.
TEST_F(PairingMemoryTest, NoCommandReleasesItsAuthorizationHeaderUnwiped) {
    constexpr std::string_view kHeaderMarker = "Bearer vrn_at1_";
    const auto text_arguments = core::JsonArguments::from_text(R"({"content":"oi"})");
    const auto media_arguments = core::JsonArguments::from_text(
        R"({"content":"oi","attachments":[{"name":"a.png","mimeType":"image/png","bytes":[1,2,3]}]})");
    const std::pair<std::string_view, std::function<CommandAnswer()>> commands[] = {
        {"text", [&] { return send_text_message(state_, store_, kMainWindow, text_arguments); }},
        {"media", [&] { return send_message_with_media(state_, store_, kMainWindow, media_arguments); }},
        {"history", [&] { return read_unified_history(state_, store_, kMainWindow); }},
    };
    for (const auto& [name, run] : commands) {
        SCOPED_TRACE(name);
        test::watch_released_blocks(
            {kHeaderMarker, pairing::kPairingAccessTokenPrefix, vault::kPairingRefreshTokenPrefix});
        const CommandAnswer answer = run();
        const bool header_released = test::stop_watching_released_blocks();
        EXPECT_EQ(answer.kind, CommandAnswer::Kind::Value) << answer.text;
        EXPECT_FALSE(header_released);
    }
}

// A start or a redemption that a failed allocation ends reads "failed", as any other failure after
// it was accepted does (or the outcome it had shown), never "starting" or "redeeming" with nothing
// running.
TEST_F(PairingMemoryTest, AFailedAllocationEndsAStartOrARedemptionAsFailed) {
    for (const bool redeeming : {false, true}) {
        for (int n = 1;; ++n) {
            SCOPED_TRACE(::testing::Message() << (redeeming ? "redeem " : "start ") << n);
            ASSERT_EQ(forget_local_pairing(state_, store_, kMainWindow).kind, CommandAnswer::Kind::Value);
            if (redeeming) {
                ASSERT_EQ(begin_canary_pairing(state_, store_, kMainWindow).kind, CommandAnswer::Kind::Value);
                ASSERT_TRUE(service_.approve_pairing(service_.latest_pairing_code()));
            }
            test::fail_large_allocation(32, n);
            const CommandAnswer answer = redeeming ? redeem_canary_pairing(state_, store_, kMainWindow)
                                                   : begin_canary_pairing(state_, store_, kMainWindow);
            if (!test::large_allocation_failed()) break;
            EXPECT_EQ(answer, failure_answer(redeeming ? kRedeemPairingFailure : kBeginPairingFailure));
            EXPECT_NE(pairing_word(), redeeming ? "redeeming" : "starting");
            ASSERT_LT(n, 500);
        }
    }
}

TEST_F(PairingMemoryTest, AFailedAllocationAnswersEachCommandsFailureText) {
    std::string large_file = "[";
    for (int i = 0; i < 2 * 1024 * 1024; ++i) large_file += i == 0 ? "7" : ",7";
    large_file += "]";
    const auto media_arguments = core::JsonArguments::from_text(
        R"({"content":"oi","attachments":[{"name":"a.png","mimeType":"image/png","bytes":)" + large_file + "}]}");
    fail_each_large_allocation(1024 * 1024, value_answer(R"({"content":"Recebi: oi\nAnexos: a.png"})"),
                               kSendPairingMediaFailure,
                               [&] { return send_message_with_media(state_, store_, kMainWindow, media_arguments); });

    std::string content;
    for (int i = 0; i < 30'000; ++i) content += "é";
    const auto text_arguments = core::JsonArguments::from_text(R"({"content":")" + content + R"("})");
    fail_each_large_allocation(32 * 1024, value_answer(R"({"content":"Recebi: )" + content + R"("})"), kSendTextFailure,
                               [&] { return send_text_message(state_, store_, kMainWindow, text_arguments); });

    const std::string title(150, 't');
    service_.set_recent_work({{1, title, "web", "none", "2031-05-03T18:20:00Z", "2031-05-10T18:20:00Z"},
                              {2, title, "web", "none", "2031-05-03T18:20:00Z", "2031-05-10T18:20:00Z"},
                              {3, title, "web", "none", "2031-05-03T18:20:00Z", "2031-05-10T18:20:00Z"}});
    const CommandAnswer timeline = read_unified_history(state_, store_, kMainWindow);
    ASSERT_EQ(timeline.kind, CommandAnswer::Kind::Value);
    fail_each_large_allocation(256, timeline, kUnifiedHistoryFailure,
                               [&] { return read_unified_history(state_, store_, kMainWindow); });
}

}  // namespace
}  // namespace tavra::commands::testing
