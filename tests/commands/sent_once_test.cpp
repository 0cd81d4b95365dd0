// Requests that change something at the service reach it once, however the connection under them
// fails: every exchange of both connections that sends such a request after another one on the same
// client, against a service that drops the request's connection without an answer.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "commands/desktop_notifier_recorder.hpp"
#include "commands/effect_journal.hpp"
#include "commands/notice_commands.hpp"
#include "commands/paired_fixture.hpp"
#include "commands/pairing_chat_commands.hpp"
#include "commands/quorvane_chat_commands.hpp"
#include "core/json_arguments.hpp"
#include "quorvane_client/connection_state.hpp"
#include "secure_vault/vault_test_support.hpp"

namespace tavra::commands::testing {
namespace {

std::string png(std::string_view name) {
    return R"({"name":")" + std::string(name) + R"(","mimeType":"image/png","bytes":[137,80,78,71]})";
}

std::string with_files(std::string_view content, const std::vector<std::string>& files) {
    std::string list;
    for (const std::string& file : files) list += (list.empty() ? "" : ",") + file;
    return R"({"content":")" + std::string(content) + R"(","attachments":[)" + list + "]}";
}

test::ScriptedAnswer dropped() {
    test::ScriptedAnswer answer;
    answer.drop_connection = true;
    return answer;
}

// Paired on the device pairing connection and connected on the authorization connection, both to
// one simulator.
class SentOnceTest : public PairedFixture {
public:
    CommandAnswer text(std::string_view content) {
        return send_text_message(state_, store_, kMainWindow,
                                 core::JsonArguments::from_text(R"({"content":")" + std::string(content) + R"("})"));
    }
    CommandAnswer pairing_media(const std::vector<std::string>& files) {
        return send_message_with_media(state_, store_, kMainWindow,
                                       core::JsonArguments::from_text(with_files("veja", files)));
    }
    CommandAnswer quorvane_media(const std::vector<std::string>& files) {
        return send_quorvane_message_with_media(connection_, store_, kMainWindow,
                                                core::JsonArguments::from_text(with_files("veja", files)),
                                                [](std::chrono::milliseconds) {});
    }
    CommandAnswer poll() {
        return poll_quorvane_proactive_events(connection_, store_, notifier_, kMainWindow,
                                              core::JsonArguments::from_text("{}"));
    }

    EffectJournal journal_;

protected:
    quorvane::QuorvaneConnectionState connection_;
    DesktopNotifierRecorder notifier_{journal_};

    void SetUp() override {
        PairedFixture::SetUp();
        const std::string token = vault::testing::connection_token('a');
        vault::testing::put_record_text(store_, vault::testing::record_of(vault::testing::kSeed1Hex, token));
        const auto key = vault::testing::from_hex(vault::testing::kPublic1Hex);
        simulator::PublicKey public_key{};
        std::copy(key.begin(), key.end(), public_key.begin());
        service_.accept_refresh_token(token, public_key);
        quorvane::set_connection_status(connection_, {quorvane::ConnectionWord::Connected,
                                                      quorvane::BrowserWord::Opened,
                                                      {std::string(quorvane::kBootstrapScope)}});
    }

    std::size_t received() { return service_.http().requests().size(); }

    // Every POST from `from` on came on a connection that had carried nothing before it.
    void expect_posts_on_own_connections(std::size_t from) {
        const auto requests = service_.http().requests();
        for (std::size_t n = from; n < requests.size(); ++n) {
            if (requests[n].method != "POST") continue;
            EXPECT_EQ(requests[n].earlier_on_connection, 0U) << requests[n].target;
        }
    }
};

// Each exchange with its request dropped, at the place where a client that keeps its connections
// sends it on one that already carried a request. The request arrives once, and the command answers
// as for any request that got no answer.
TEST_F(SentOnceTest, ARequestWhoseConnectionDropsIsNotSentAgain) {
    using Check = std::function<void(SentOnceTest&, const CommandAnswer&)>;
    const auto answers = [](CommandAnswer expected) {
        return Check([expected](SentOnceTest&, const CommandAnswer& answer) { EXPECT_EQ(answer, expected); });
    };
    struct Exchange {
        const char* what;
        std::string_view path;
        std::size_t answered_first;  // requests to `path` answered before the one dropped
        std::function<CommandAnswer(SentOnceTest&)> run;
        Check check;
        std::size_t requests;  // to `path`, the answered ones included
    };
    const Exchange exchanges[] = {
        {"pairing text: the chat after the refresh", simulator::kPairingChatPath, 0,
         [](SentOnceTest& t) { return t.text("oi"); }, answers(failure_answer(kSendTextFailure)), 1},
        {"pairing media: the upload after the refresh", simulator::kPairingUploadPath, 0,
         [](SentOnceTest& t) { return t.pairing_media({png("a.png")}); },
         answers(failure_answer(kSendPairingMediaFailure)), 1},
        {"pairing media: the chat after the upload", simulator::kPairingChatPath, 0,
         [](SentOnceTest& t) { return t.pairing_media({png("a.png")}); },
         answers(failure_answer(kSendPairingMediaFailure)), 1},
        {"authorization media: the chat after the upload", simulator::kChatPath, 0,
         [](SentOnceTest& t) { return t.quorvane_media({png("a.png")}); },
         answers(failure_answer(kSendMediaInterrupted)), 1},
        // The one request this connection repeats, once, by its own decision, after its pause.
        {"authorization media: the second upload", simulator::kUploadPath, 1,
         [](SentOnceTest& t) {
             return t.quorvane_media({png("a.png"), png("b.png")});
         },
         answers(value_answer(R"({"content":"Recebi: veja\nAnexos: a.png, b.png"})")), 3},
        // One acknowledgement per notice. A dropped one leaves its notice out of the notifications;
        // the answer is the inbox, which still lists it.
        {"notice poll: the acknowledgement after the claim", simulator::kAckPath, 0,
         [](SentOnceTest& t) { return t.poll(); },
         [](SentOnceTest& t, const CommandAnswer& answer) {
             ASSERT_EQ(answer.kind, CommandAnswer::Kind::Value) << answer.text;
             EXPECT_EQ(nlohmann::json::parse(answer.text).size(), 2U);
             EXPECT_EQ(t.journal_.entries(),
                       std::vector<std::string>{"notify Tavra Bot | Você recebeu uma nova atualização no Tavra Bot."});
         },
         2},
    };
    for (const Exchange& exchange : exchanges) {
        SCOPED_TRACE(exchange.what);
        const std::size_t from = received();
        const std::size_t before = service_.requests(exchange.path).size();
        for (std::size_t n = 0; n < exchange.answered_first; ++n) {
            service_.rewrite_next(exchange.path, [](test::ScriptedAnswer answer) { return answer; });
        }
        service_.answer_next(exchange.path, dropped());

        exchange.check(*this, exchange.run(*this));
        EXPECT_EQ(service_.requests(exchange.path).size() - before, exchange.requests);
        expect_posts_on_own_connections(from);
    }
}

// The simulator's "drop-reused" scenario handles every request that comes on a kept connection, then
// drops that connection: with every POST on a connection of its own, the commands go through as usual
// and the service sees each request once.
TEST_F(SentOnceTest, TheDropReusedScenarioFindsNoPostOnAKeptConnection) {
    service_.use_scenario(*simulator::scenario_named("drop-reused"));
    EXPECT_EQ(text("oi"), value_answer(R"({"content":"Recebi: oi"})"));
    EXPECT_EQ(pairing_media({png("a.png")}).kind, CommandAnswer::Kind::Value);
    EXPECT_EQ(quorvane_media({png("a.png"), png("b.png")}),
              value_answer(R"({"content":"Recebi: veja\nAnexos: a.png, b.png"})"));
    EXPECT_EQ(poll().kind, CommandAnswer::Kind::Value);
    EXPECT_EQ(journal_.entries().size(), 2U) << "both notices acknowledged once";

    EXPECT_EQ(service_.requests(simulator::kPairingChatPath).size(), 2U);
    EXPECT_EQ(service_.requests(simulator::kPairingUploadPath).size(), 1U);
    EXPECT_EQ(service_.requests(simulator::kChatPath).size(), 1U);
    EXPECT_EQ(service_.requests(simulator::kUploadPath).size(), 2U);
    EXPECT_EQ(service_.requests(simulator::kAckPath).size(), 2U);
    expect_posts_on_own_connections(0);
}

}  // namespace
}  // namespace tavra::commands::testing
