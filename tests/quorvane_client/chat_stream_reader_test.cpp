/*
 * Checks how a streamed chat answer becomes one reply text or a failure with a stage and a code.
 * The first test calls the reader by hand in the order head, pieces, conclusion, which covers
 * endings that are hard to cause over a network. The fixture then runs
 * read_connection_event_stream against a local HTTPS service that plays scripted answers. Both use
 * kId as the id that the done event has to carry, and both compare through expect_result.
 */
#include <gtest/gtest.h>

#include "quorvane_client/chat_stream_reader.hpp"
#include "quorvane_client/connection_client.hpp"
#include "quorvane_client/connection_settings.hpp"
#include "support/test_https_service.hpp"
#include "support/test_routing.hpp"

using namespace tavra;
using namespace tavra::quorvane;
using namespace std::chrono_literals;
using core::HttpStreamOutcome;
using Stage = ChatExchangeStage;

namespace {

constexpr std::string_view kId = "3f2c6a1e-9b7d-4c1a-8e2f-0a1b2c3d4e5f";
// A complete exchange in two lines: one chunk with the text, then the done event with the same id
// as kId.
const std::string kReply = R"(data: {"type":"chunk","content":"Olá"})"
                           "\n"
                           R"(data: {"type":"done","clientMessageId":"3f2c6a1e-9b7d-4c1a-8e2f-0a1b2c3d4e5f"})"
                           "\n";
// Equal to the first line of kReply, so its size is also the offset at which the done line starts
// there. The cut case further down depends on that.
const std::string kNoDone = R"(data: {"type":"chunk","content":"Olá"})"
                            "\n";

// With a reply set, success is expected and the other two members are not looked at. That is why
// {"Olá"} is a full success row, while a failure row starts with {} and then names stage and code.
struct Expected {
    std::optional<std::string> reply;
    Stage stage = Stage::Body;
    ProtocolErrorCode code = ProtocolErrorCode::InvalidData;
};

// A failed ASSERT leaves only this helper, so the caller's loop goes on to its next case. It also
// keeps the lines after it from reading a value or an error that is not there.
void expect_result(const Result<std::string, ChatStreamFailure>& got, const Expected& want, const char* what) {
    if (want.reply) {
        ASSERT_TRUE(got) << what;
        EXPECT_EQ(*got, *want.reply) << what;
        return;
    }
    ASSERT_FALSE(got) << what;
    EXPECT_EQ(got.error().stage, want.stage) << what;
    EXPECT_EQ(got.error().code, want.code) << what;
}

}  // namespace

// The exchange as the HTTP layer drives it: the head, the pieces, and how the transfer ended.
TEST(ChatStreamRead, ExchangeOutcomes) {
    struct Case {
        const char* what;
        // Empty when the transfer ended before an answer head arrived. The head step is then left
        // out, and the failure stays at NotAnswered.
        std::optional<long> status;
        std::vector<std::string> pieces;
        HttpStreamOutcome outcome;
        Expected expected;
    };
    // The stage tells how far the exchange got: the same Cancelled is NotAnswered before the head
    // and Body after it. In the first row the cut at 20 bytes falls right after {"type":"chunk, so
    // a line must be put together from two pieces, and the text after the done line does not spoil
    // the reply. Any status outside 2xx is StatusRefused.
    const Case cases[] = {
        {"reply, rest not read",
         200,
         {kReply.substr(0, 20), kReply.substr(20) + "ignored"},
         HttpStreamOutcome::Stopped,
         {"Olá"}},
        {"reply in a 2xx other than 200", 203, {kReply}, HttpStreamOutcome::Stopped, {"Olá"}},
        {"done line without final line feed",
         200,
         {kReply.substr(0, kReply.size() - 1)},
         HttpStreamOutcome::Ended,
         {"Olá"}},
        {"status 500",
         500,
         {},
         HttpStreamOutcome::Stopped,
         {{}, Stage::StatusRefused, ProtocolErrorCode::RequestFailed}},
        {"status 199",
         199,
         {},
         HttpStreamOutcome::Stopped,
         {{}, Stage::StatusRefused, ProtocolErrorCode::RequestFailed}},
        {"redirect", 302, {}, HttpStreamOutcome::Stopped, {{}, Stage::StatusRefused, ProtocolErrorCode::RequestFailed}},
        {"nothing sent",
         {},
         {},
         HttpStreamOutcome::Refused,
         {{}, Stage::NotAnswered, ProtocolErrorCode::StreamTransport}},
        {"no answer head",
         {},
         {},
         HttpStreamOutcome::NoAnswer,
         {{}, Stage::NotAnswered, ProtocolErrorCode::StreamTransport}},
        {"cancelled before the head",
         {},
         {},
         HttpStreamOutcome::Cancelled,
         {{}, Stage::NotAnswered, ProtocolErrorCode::StreamTransport}},
        {"body broke off",
         200,
         {kNoDone},
         HttpStreamOutcome::BrokenBody,
         {{}, Stage::Body, ProtocolErrorCode::StreamTransport}},
        {"cancelled while streaming",
         200,
         {kNoDone},
         HttpStreamOutcome::Cancelled,
         {{}, Stage::Body, ProtocolErrorCode::StreamTransport}},
        {"ended without done",
         200,
         {kNoDone},
         HttpStreamOutcome::Ended,
         {{}, Stage::Body, ProtocolErrorCode::InvalidData}},
        {"empty body", 204, {}, HttpStreamOutcome::Ended, {{}, Stage::Body, ProtocolErrorCode::InvalidData}},
        {"error event",
         200,
         {R"(data: {"type":"error","code":"x"})"
          "\n"},
         HttpStreamOutcome::Stopped,
         {{}, Stage::Body, ProtocolErrorCode::RequestFailed}},
        {"malformed line",
         200,
         {"nonsense\n" + kReply},
         HttpStreamOutcome::Stopped,
         {{}, Stage::Body, ProtocolErrorCode::InvalidData}},
    };
    for (const Case& c : cases) {
        // A read gathers state across its pieces, so each case needs its own.
        ChatStreamRead read(kId);
        bool going = true;
        // The head alone can settle the exchange: a 500 returns false here, and such rows have no
        // pieces.
        if (c.status) going = accept_chat_stream_head(read, *c.status);
        for (const std::string& piece : c.pieces) {
            // Once the reader has said stop, no further piece may be handed to it. A row that
            // breaks this ends the test, as its data would be wrong.
            ASSERT_TRUE(going) << c.what;
            going = receive_chat_stream_piece(read, piece);
        }
        // The transfer is stopped exactly when the exchange has its result.
        EXPECT_EQ(!going, c.outcome == HttpStreamOutcome::Stopped) << c.what;
        // The conclusion still has work to do. In the row without a final line feed the reader was
        // asking for more when the transfer ended, and the held done line is taken up only here.
        expect_result(conclude_chat_stream(read, c.outcome), c.expected, c.what);
    }
}

// Member order matters: the service outlives the routing and the client.
class ChatStreamOverHttps : public ::testing::Test {
protected:
    // Dereferences client_, so a test must assert that the client was built before it calls this.
    core::HttpRequest chat_request(std::chrono::milliseconds timeout = kChatRequestTimeout) {
        auto url = connection_endpoint_url(client_->base, "/api/desktop/v2/chat/stream");
        EXPECT_TRUE(url);
        core::HttpRequest request{"POST", *url, {{"Content-Type", "application/json"}}, "{}", timeout, nullptr};
        return request;
    }

    // Members are built from top to bottom, so the routing to the service is in place before
    // build_connection_client runs.
    test::TestHttpsService service_;
    test::ScopedTestRouting routing_{service_.routing()};
    Result<ConnectionClient, ProtocolErrorCode> client_ = build_connection_client();
};

TEST_F(ChatStreamOverHttps, StopsReadingAtTheDoneEvent) {
    // The stream would stay open far longer than the request may take: only a reader that stops at
    // the done event gets the reply.
    test::ScriptedAnswer answer;
    answer.headers = {{"Content-Type", "text/event-stream"}};
    // The text is broken inside the JSON string, "O" in one piece and "lá" in the next, and must
    // still come out whole. The status event adds nothing to the reply. The last piece carries a
    // 60s delay, against the 5s that the request is given below.
    answer.pieces = {{R"(data: {"type":"status","phase":"thinking"})"
                      "\n"
                      R"(data: {"type":"chunk","content":"O)",
                      0ms},
                     {R"(lá"})"
                      "\n",
                      20ms},
                     {kReply.substr(kReply.find('\n') + 1), 0ms},
                     {": still open\n", 60s}};
    service_.answer("POST", "/api/desktop/v2/chat/stream", answer);
    ASSERT_TRUE(client_);
    auto reply = read_connection_event_stream(client_->client, chat_request(5s), kId);
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, "Olá");
}

// The refused answer has a complete, valid reply as its body, so only the status can explain the
// failure. A done event with a foreign id gives RequestFailed, which differs from the InvalidData
// of a stream that ends with no done event.
TEST_F(ChatStreamOverHttps, FailuresCarryTheStageTheExchangeReached) {
    ASSERT_TRUE(client_);
    struct Case {
        const char* what;
        test::ScriptedAnswer answer;
        Expected expected;
    };
    test::ScriptedAnswer refused;
    refused.status = 503;
    refused.body = kReply;
    test::ScriptedAnswer cut;
    cut.pieces = {{kReply, 0ms}};
    // Five bytes past the chunk line leaves just "data:" of the done line. The connection then
    // breaks with the reply text received but not confirmed, and the result must be a transport
    // failure and not a partial reply.
    cut.cut_after = kNoDone.size() + 5;
    test::ScriptedAnswer no_done;
    no_done.body = kNoDone;
    test::ScriptedAnswer rejected;
    rejected.pieces = {{kNoDone, 0ms},
                       {R"(data: {"type":"done","clientMessageId":"other"})"
                        "\n",
                        0ms}};
    const Case cases[] = {
        {"refused status", refused, {{}, Stage::StatusRefused, ProtocolErrorCode::RequestFailed}},
        {"cut before the done event", cut, {{}, Stage::Body, ProtocolErrorCode::StreamTransport}},
        {"ended without the done event", no_done, {{}, Stage::Body, ProtocolErrorCode::InvalidData}},
        {"done for another request", rejected, {{}, Stage::Body, ProtocolErrorCode::RequestFailed}},
    };
    for (const Case& c : cases) {
        service_.answer("POST", "/api/desktop/v2/chat/stream", c.answer);
        expect_result(read_connection_event_stream(client_->client, chat_request(), kId), c.expected, c.what);
    }
    // One request for each case shows that a failed exchange is not sent again on its own.
    EXPECT_EQ(service_.requests().size(), std::size(cases));
}
