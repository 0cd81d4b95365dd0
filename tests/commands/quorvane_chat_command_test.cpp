/*
 * Runs the command that sends a chat message against a simulated service and checks the whole
 * exchange: a token refresh, one chat request and, if the streamed reply breaks off, a completion
 * lookup by the same message id. Tests compare the answer given to the window with the requests
 * the service recorded, because a message sent twice or a lost rotated token would not show in the
 * answer alone. Pauses between lookups go through a recording sleeper, so their number and length
 * can be checked. Refusals must come before the store or the network is used.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "commands/conversation_fixture.hpp"
#include "commands/quorvane_chat_commands.hpp"
#include "core/task_pool.hpp"

namespace tavra::commands::testing {
namespace {

class SendMessageTest : public ConversationTest {
protected:
    // Raw argument text goes in, so a test can pass wrong types or numbers out of range as well as
    // good input. The fixture's sleeper is handed over with the call, so an empty pauses()
    // afterwards shows that the command asked for no wait.
    CommandAnswer send(std::string_view arguments, std::string_view window = kMainWindow) {
        return send_quorvane_message(state_, store_, window, core::JsonArguments::from_text(std::string(arguments)),
                                     sleeper_.sleeper());
    }
    // Going through dump() escapes quotes and line breaks, so the text stays valid JSON whatever
    // characters it holds.
    static std::string content_args(std::string_view content) { return Json{{"content", content}}.dump(); }
};

TEST_F(SendMessageTest, JoinsTheStreamedChunksIntoTheReplyAfterOneRefreshAndOneRequest) {
    const CommandAnswer answer = send(content_args("olá, tudo bem? ✓"));

    EXPECT_EQ(answer, value_answer(R"({"content":"Recebi: olá, tudo bem? ✓"})"));
    ASSERT_EQ(count(kRefresh), 1u);
    const auto chats = requests(kChat);
    ASSERT_EQ(chats.size(), 1u);
    EXPECT_EQ(count(kLookup), 0u);
    const test::RecordedRequest& chat = chats.front();
    EXPECT_EQ(chat.method, "POST");
    // The chat request carries no Accept header at all, unlike the completion lookup, which asks
    // for application/json.
    EXPECT_EQ(chat.header_values("Accept"), std::vector<std::string>{});
    EXPECT_EQ(header(chat, "Content-Type"), "application/json");
    EXPECT_EQ(header(chat, "Authorization"), latest_bearer());
    const Json body = body_of(chat);
    // Just content and clientMessageId: an optional key that was not given is left out, not sent
    // as null.
    ASSERT_EQ(body.size(), 2u) << chat.body;
    EXPECT_EQ(body["content"], "olá, tudo bem? ✓");
    EXPECT_TRUE(is_v4_uuid(body["clientMessageId"].get<std::string>())) << chat.body;
    // The refresh replaced the token, so the store must hold the new one or the next refresh would
    // send a spent token.
    EXPECT_EQ(stored_token(), simulator_.current_refresh_token());
    EXPECT_TRUE(sleeper_.pauses().empty());
}

TEST_F(SendMessageTest, WritesTheRequestBodyFromTheArguments) {
    struct Case {
        const char* arguments;
        const char* body_without_id;  // the body with clientMessageId taken out
    };
    // A handoff id of 0 is a real value and is sent, while startNewTask goes out only when true:
    // false and null both leave the key out, as does a null handoff id. The unknown key "other" is
    // dropped without an error. -9223372036854775808 is the lowest signed 64-bit value and must
    // arrive digit for digit.
    const Case cases[] = {
        // Every Unicode White_Space character goes at both ends; inner line breaks stay.
        {"{\"content\":\"\\u00a0\\t \\u2003oi\\n  você\\r\\n\\u3000\\u0085\"}", R"({"content":"oi\n  você"})"},
        {R"({"content":"a","continuityHandoffId":0})", R"({"content":"a","continuityHandoffId":0})"},
        {R"({"content":"a","continuityHandoffId":-9223372036854775808})",
         R"({"content":"a","continuityHandoffId":-9223372036854775808})"},
        {R"({"content":"a","continuityHandoffId":42,"startNewTask":false})",
         R"({"content":"a","continuityHandoffId":42})"},
        {R"({"content":"a","startNewTask":true})", R"({"content":"a","startNewTask":true})"},
        {R"({"content":"a","continuityHandoffId":null,"startNewTask":null,"other":[1]})", R"({"content":"a"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        ASSERT_EQ(send(c.arguments).kind, CommandAnswer::Kind::Value);
        // The service's record grows with each case, so back() is the request just sent.
        Json body = body_of(requests(kChat).back());
        ASSERT_TRUE(body.contains("clientMessageId"));
        // Key order is checked too. Sorted by name, clientMessageId would come before content, so
        // this needs a Json type that keeps the order of the text.
        EXPECT_EQ(body.begin().key(), "content");
        EXPECT_EQ(std::next(body.begin()).key(), "clientMessageId");
        body.erase("clientMessageId");
        EXPECT_EQ(body.dump(), c.body_without_id);
    }
}

TEST_F(SendMessageTest, RefusesBeforeTouchingTheStoreOrTheNetwork) {
    using W = quorvane::ConnectionWord;
    const std::string text = content_args("oi");
    // Window labels are compared whole and by case, so Main and main2 are refused like avatar. The
    // resume conflict uses handoff id 0, which shows that a zero id counts as given. 32001
    // characters is one above the longest accepted message, and 9223372036854775808 is one above
    // the largest signed 64-bit number. Blank or overlong content gets the general failure text,
    // while a missing key or a wrong type gets a text that names the key.
    const RefusedSend cases[] = {
        {"avatar window", text, "avatar", W::Connected, kSendMessageWindowRefusal},
        {"label in capitals", text, "Main", W::Connected, kSendMessageWindowRefusal},
        {"label with more after it", text, "main2", W::Connected, kSendMessageWindowRefusal},
        {"authorizing", text, "main", W::Authorizing, kSendMessageNotConnected},
        {"failed", text, "main", W::Failed, kSendMessageNotConnected},
        {"not connected", text, "main", W::NotConnected, kSendMessageNotConnected},
        {"resume and new task", R"({"content":"oi","continuityHandoffId":0,"startNewTask":true})", "main", W::Connected,
         kSendMessageResumeConflict},
        {"only white space", content_args(" \t\n\u00a0\u2028"), "main", W::Connected, kSendMessageFailure},
        {"32001 characters", content_args(std::string(32001, 'x')), "main", W::Connected, kSendMessageFailure},
        {"missing content", "{}", "main", W::Connected,
         R"(argumentos inválidos para send_quorvane_message: chave "content" ausente)"},
        {"content not text", R"({"content":7})", "main", W::Connected,
         R"(argumentos inválidos para send_quorvane_message: chave "content": tipo JSON errado, esperado texto)"},
        {"fractional handoff", R"({"content":"a","continuityHandoffId":1.5})", "main", W::Connected,
         "argumentos inválidos para send_quorvane_message: chave \"continuityHandoffId\": tipo JSON errado, "
         "esperado número inteiro"},
        {"handoff past 64 bits", R"({"content":"a","continuityHandoffId":9223372036854775808})", "main", W::Connected,
         "argumentos inválidos para send_quorvane_message: chave \"continuityHandoffId\": número fora do intervalo "
         "de -9223372036854775808 a 9223372036854775807"},
        {"new task not boolean", R"({"content":"a","startNewTask":"yes"})", "main", W::Connected,
         "argumentos inválidos para send_quorvane_message: chave \"startNewTask\": tipo JSON errado, esperado "
         "booleano"},
    };
    expect_refused_untouched(cases, [&](auto arguments, auto window) { return send(arguments, window); });
}

// Five blanks surround the 32000 letters, so the raw text has 32005 characters. Counting before
// trimming, or counting bytes, would refuse it. The 64000 bytes that arrive show that the blanks
// were removed.
TEST_F(SendMessageTest, CountsCharactersNotBytesAndNotTheTrimmedBlanks) {
    std::string content = "  \n";
    for (int i = 0; i < 32000; ++i) content += "é";  // 64000 bytes
    content += "\u3000 ";
    ASSERT_EQ(send(content_args(content)).kind, CommandAnswer::Kind::Value);
    EXPECT_EQ(body_of(requests(kChat).front())["content"].get<std::string>().size(), 64000u);
}

// Every way a reply can fail, with what the service saw: the chat request is never sent twice, and
// only a reply that broke off or could not be used is asked of the completion lookup.
TEST_F(SendMessageTest, FollowsABrokenReplyOnlyWithTheCompletionLookup) {
    struct Case {
        const char* why;
        Scenario scenario;
        // True when the full reply text is answered, even if, as in the rows with one lookup, the
        // completion lookup supplied it.
        bool answered_by_reply;  // else the text
        std::string_view text;
        std::size_t lookups;
    };
    const auto cut = [](std::size_t bytes) {
        Scenario s;
        s.chat_fault = ChatFault::CutAfterBytes;
        s.cut_after_bytes = bytes;
        return s;
    };
    const auto fault = [](ChatFault f, LookupBehaviour lookup = LookupBehaviour::Truthful) {
        Scenario s;
        s.chat_fault = f;
        s.lookup = lookup;
        return s;
    };
    // Cut at the same 60 bytes as a row that recovers, but here the lookup keeps answering that
    // the reply is pending, so the command gives up after three tries.
    Scenario lost = cut(60);
    lost.lookup = LookupBehaviour::AlwaysPending;
    Scenario server_error;
    server_error.server_error = 500;
    // The cut points move through the stream. At 214 bytes just the done event is missing, yet a
    // lookup is still expected: chunks without a done event do not count as a reply. An error
    // event or a done event for another id is not a broken stream, so it fails without a lookup.
    const Case cases[] = {
        {"cut before the first event ends", cut(10), true, {}, 1},
        {"cut after the status event", cut(44), true, {}, 1},
        {"cut inside a chunk", cut(60), true, {}, 1},
        {"cut just before the done event", cut(214), true, {}, 1},
        {"cut inside the done event", cut(250), true, {}, 1},
        {"no done event", fault(ChatFault::NoDoneEvent), true, {}, 1},
        {"over 128 KiB", fault(ChatFault::Oversized), true, {}, 1},
        {"cut, and the reply never gets ready", lost, false, kSendMessageInterrupted, 3},
        {"error event", fault(ChatFault::ErrorEvent), false, kSendMessageFailure, 0},
        {"done for another message", fault(ChatFault::DoneForAnotherId), false, kSendMessageFailure, 0},
        {"status 500", server_error, false, kSendMessageFailure, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A fresh simulator and sleeper for each case, so the request and pause counts start at
        // zero. enroll has to run before the send, which needs a stored credential. The routing is
        // declared after the simulator and is therefore destroyed before it.
        simulator::ServiceSimulator simulator;
        simulator.use_scenario(c.scenario);
        enroll(simulator);
        test::ScopedTestRouting routing(simulator.routing());
        RecordingSleeper sleeper;

        const CommandAnswer answer =
            send_quorvane_message(state_, store_, kMainWindow,
                                  core::JsonArguments::from_text(content_args("quanto é 2+2?")), sleeper.sleeper());

        if (c.answered_by_reply) {
            EXPECT_EQ(answer, value_answer(R"({"content":"Recebi: quanto é 2+2?"})"));
        } else {
            EXPECT_EQ(answer, failure_answer(c.text));
        }
        const auto chats = simulator.requests(kChat);
        // One chat request even when the reply was lost: sending it again could make the service
        // handle the message twice.
        ASSERT_EQ(chats.size(), 1u);
        const auto lookups = simulator.requests(kLookup);
        ASSERT_EQ(lookups.size(), c.lookups);
        const std::string id = body_of(chats.front())["clientMessageId"];
        for (const test::RecordedRequest& lookup : lookups) {
            EXPECT_EQ(lookup.method, "GET");
            EXPECT_EQ(lookup.target, "/api/desktop/v2/chat/completion?clientMessageId=" + id);
            EXPECT_EQ(header(lookup, "Accept"), "application/json");
            // The same access token serves the lookup, so recovering a reply costs no second
            // refresh.
            EXPECT_EQ(header(lookup, "Authorization"), header(chats.front(), "Authorization"));
        }
        // A lookup that succeeds at once has no pause, so the command does not wait before the
        // first one. Three pending answers give three pauses of 700 ms, 2100 ms in all, so a wait
        // follows the last one too.
        EXPECT_EQ(sleeper.pauses(), pauses_of(c.lookups == 3 ? 3 : 0, milliseconds(700)));
    }
}

TEST_F(SendMessageTest, EndsAtOnceWithoutTheLookupWhenNoAnswerArrives) {
    // The refresh goes through; from then on every connection meets a server the client cannot trust.
    test::TestHttpsService stranger(test::ServerCertificate::SelfSigned);
    // The log line of the refresh is the signal to switch servers. Switching sooner would fail the
    // refresh, and the chat step would not be reached.
    simulator_.set_log([&](std::string_view line) {
        if (line.find(kRefresh) != std::string_view::npos)
            test::set_test_routing(stranger.routing({"desktop.quorvane.com"}));
    });

    EXPECT_EQ(send(content_args("oi")), failure_answer(kSendMessageInterrupted));
    EXPECT_EQ(count(kRefresh), 1u);
    EXPECT_EQ(count(kChat), 0u);
    EXPECT_EQ(count(kLookup), 0u);
    // The self-signed certificate ends the TLS handshake, so no HTTP request gets through. With no
    // response begun, the command answers the interrupted text but makes no lookup.
    EXPECT_TRUE(stranger.requests().empty());
    EXPECT_TRUE(sleeper_.pauses().empty());
}

TEST_F(SendMessageTest, RefusedStatusesEndWithoutTheLookup) {
    for (const int status : {401, 404, 503}) {
        SCOPED_TRACE(status);
        simulator_.http().answer("POST", std::string(kChat), json_reply(status, "{}"));
        EXPECT_EQ(send(content_args("oi")), failure_answer(kSendMessageFailure));
    }
    // Counted after the loop: three chats for three sends means that even a 401 leads to no second
    // try.
    EXPECT_EQ(count(kChat), 3u);
    EXPECT_EQ(count(kLookup), 0u);
}

// The refresh learns that the connection is gone, so the chat request is not made and the user
// gets a text of its own instead of the general failure.
TEST_F(SendMessageTest, AnEndedConnectionAnswersTheExpiryTextAndLeavesTheStatusFailed) {
    Scenario ended;
    ended.refresh_not_found = true;
    simulator_.use_scenario(ended);

    EXPECT_EQ(send(content_args("oi")), failure_answer(kSendMessageExpired));
    EXPECT_EQ(connection(), quorvane::ConnectionWord::Failed);
    EXPECT_EQ(count(kChat), 0u);
    // Just this part of each text is pinned; the wording around it may change.
    EXPECT_NE(kSendMessageExpired.find("conexão desta conta expirou ou foi revogada"), std::string_view::npos);
    EXPECT_NE(kSendMessageInterrupted.find("conexão foi interrompida antes da confirmação final"),
              std::string_view::npos);
}

// desktop:agent:full does not stand in for the chat scope. The granted scopes are known once the
// refresh has answered, and by then the old token is spent, so the new one must be stored even
// though the send fails.
TEST_F(SendMessageTest, AGrantWithoutTheExactChatScopeSendsNothingButKeepsTheRotatedToken) {
    simulator_.grant_scopes({"desktop:bootstrap", "desktop:agent:full", "desktop:history:read"});
    EXPECT_EQ(send(content_args("oi")), failure_answer(kSendMessageNoChat));
    EXPECT_EQ(count(kChat), 0u);
    EXPECT_EQ(stored_token(), simulator_.current_refresh_token());
}

TEST_F(SendMessageTest, WithoutAStoredCredentialNothingIsSent) {
    // Removing the record directly leaves the status connected, so the send passes the status
    // check and fails at the store, before even a refresh goes out.
    ASSERT_EQ(store_.remove(vault::kConnectionRecordEntry.target_name), vault::StoreOutcome::Success);
    EXPECT_EQ(send(content_args("oi")), failure_answer(kSendMessageFailure));
    EXPECT_EQ(all_requests(), 0u);
}

// Both sends need the one stored token, and a refresh spends it. Two refreshes with two good
// replies show that the second send used the token the first had stored, and the differing headers
// show that each got its own access token.
TEST_F(SendMessageTest, TwoSendsOnThePoolRefreshInTurnAndBothGetTheirReplies) {
    std::vector<CommandAnswer> answers(2);
    {
        // The inner block ends the pool before the answers are read, so the test counts on its
        // destructor to finish both tasks. The vector already has two elements and each task
        // writes its own, with i captured by value.
        core::TaskPool pool;
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(pool.submit([&, i] {
                answers[i] = send_quorvane_message(
                    state_, store_, kMainWindow,
                    core::JsonArguments::from_text(content_args("pedido " + std::to_string(i))), sleeper_.sleeper());
            }));
        }
    }
    EXPECT_EQ(answers[0], value_answer(R"({"content":"Recebi: pedido 0"})"));
    EXPECT_EQ(answers[1], value_answer(R"({"content":"Recebi: pedido 1"})"));
    EXPECT_EQ(count(kRefresh), 2u);
    EXPECT_EQ(stored_token(), simulator_.current_refresh_token());
    const auto chats = requests(kChat);
    ASSERT_EQ(chats.size(), 2u);
    EXPECT_NE(header(chats[0], "Authorization"), header(chats[1], "Authorization"));
}

}  // namespace
}  // namespace tavra::commands::testing
