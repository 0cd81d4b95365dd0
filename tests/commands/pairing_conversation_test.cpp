// The device pairing connection's chat commands and unified history against the service simulator,
// asserting on what the service received.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "commands/paired_fixture.hpp"
#include "commands/pairing_chat_commands.hpp"
#include "commands/service_replies.hpp"
#include "commands/unified_history_command.hpp"
#include "core/base64.hpp"
#include "core/json_arguments.hpp"

namespace tavra::commands::testing {
namespace {

using simulator::kContextTimelinePath;
using simulator::kPairingChatPath;
using simulator::kPairingRefreshPath;
using simulator::kPairingUploadPath;

// The expected answer, compared as text and not as parsed JSON, so member order and spacing count.
// A change to the simulator's default recent work must be repeated here character for character.
const std::string kTimeline =
    R"({"protocol":"vorn-desktop-v1","continuity":{"mode":"metadata","entries":[)"
    R"({"title":"Revisar o contrato de aluguel","originChannel":"web","approvalState":"none",)"
    R"("updatedAt":"2031-05-03T18:20:00Z","expiresAt":"2031-05-10T18:20:00Z"},)"
    R"({"title":"Agendar a consulta de retorno","originChannel":"whatsapp","approvalState":"pending",)"
    R"("updatedAt":"2031-05-04T09:05:00Z","expiresAt":"2031-05-11T09:05:00Z"}]}})";

// Writes bytes as a JSON array of decimal numbers, so "x" becomes [120] and an empty input becomes
// []. File content that is not valid text can therefore travel inside the JSON arguments.
std::string bytes_json(std::string_view bytes) {
    std::string json = "[";
    // A size above 1 means a number already follows the opening bracket, so a comma is due. The
    // cast to unsigned char matters where char is signed: 0xff must come out as 255, not -1.
    for (const char byte : bytes)
        json += (json.size() > 1 ? "," : "") + std::to_string(static_cast<unsigned char>(byte));
    return json + "]";
}

// Name and type are pasted in without escaping, so a caller must pass text that is already valid
// inside a JSON string. The bytes have no such limit, since they are written as numbers.
std::string attachment(std::string_view name, std::string_view type, std::string_view bytes) {
    return R"({"name":")" + std::string(name) + R"(","mimeType":")" + std::string(type) + R"(","bytes":)" +
           bytes_json(bytes) + "}";
}

// The content is pasted in raw too: a caller that wants a newline passes a backslash and an n, and
// the JSON parser turns them into one character. An empty vector gives "attachments":[], which the
// refusal table relies on.
std::string media_arguments(std::string_view content, const std::vector<std::string>& attachments) {
    std::string list;
    for (const std::string& a : attachments) list += (list.empty() ? "" : ",") + a;
    return R"({"content":")" + std::string(content) + R"(","attachments":[)" + list + "]}";
}

// Each wrapper parses its arguments from JSON text and runs the real command against the fixture's
// state, token store and simulated service. The call returns the finished answer, so a test can
// inspect the recorded requests straight after it.
class PairingConversationTest : public PairedFixture {
public:
    // Public so that a table of cases can hold them as member pointers.
    CommandAnswer text(const std::string& arguments, std::string_view window = kMainWindow) {
        return send_text_message(state_, store_, window, core::JsonArguments::from_text(arguments));
    }
    CommandAnswer media(const std::string& arguments, std::string_view window = kMainWindow) {
        return send_message_with_media(state_, store_, window, core::JsonArguments::from_text(arguments));
    }
    CommandAnswer history(std::string_view window = kMainWindow) {
        return read_unified_history(state_, store_, window);
    }

protected:
    // Counts all requests recorded on the path since the test began. Tests that send in a loop
    // therefore take the count first and compare against that plus the expected number.
    std::size_t sent(std::string_view path) { return service_.requests(path).size(); }

    // Every request after the refresh carries the one access token that refresh granted.
    void expect_bearer_of_latest_grant(const test::RecordedRequest& request) {
        // Asking for the full list of values also catches an Authorization header sent twice. A
        // failed ASSERT here leaves only this helper, and the calling test runs on.
        const auto values = request.header_values("Authorization");
        ASSERT_EQ(values.size(), 1U);
        ASSERT_TRUE(values[0].starts_with("Bearer vrn_at1_")) << values[0];
        const auto secrets = service_.issued_secrets();
        // The grant's access token is issued just before its refresh token, which is the current one.
        const auto current = std::find(secrets.begin(), secrets.end(), service_.current_pairing_refresh_token());
        // Stepping back from the first element would be undefined, so the check must come before
        // the current - 1 below.
        ASSERT_NE(current, secrets.begin());
        EXPECT_EQ(values[0], "Bearer " + *(current - 1));
    }
};

// The raw string holds a JSON \n escape, so the command receives two spaces, "oi", two spaces and
// a newline. Only "oi" may reach the service.
TEST_F(PairingConversationTest, SendsTheTrimmedTextOnceAndJoinsTheReply) {
    EXPECT_EQ(text(R"({"content":"  oi  \n"})"), value_answer(R"({"content":"Recebi: oi"})"));

    const auto chats = service_.requests(kPairingChatPath);
    ASSERT_EQ(chats.size(), 1U);
    // The message id is fresh on each send, so it is read out of the request and put back into the
    // expected text. The comparison then still fixes the member order and rules out extra members.
    const std::string id = body_of(chats[0])["clientMessageId"];
    EXPECT_EQ(chats[0].body, R"({"content":"oi","clientMessageId":")" + id + R"("})");
    EXPECT_EQ(chats[0].method, "POST");
    EXPECT_EQ(chats[0].header_values("Accept"), std::vector<std::string>{"text/event-stream"});
    EXPECT_EQ(chats[0].header_values("Content-Type"), std::vector<std::string>{"application/json"});
    expect_bearer_of_latest_grant(chats[0]);
    // One send costs one refresh. That refresh replaces the stored token, so the store must end up
    // holding the service's current one, or the next command would present a used token.
    EXPECT_EQ(sent(kPairingRefreshPath), 1U);
    EXPECT_EQ(stored_token(), service_.current_pairing_refresh_token());
}

// Checks that come before the client and the refresh: nothing reaches the service.
TEST_F(PairingConversationTest, RefusesBeforeAnyRequest) {
    const std::size_t refreshes = sent(kPairingRefreshPath);
    const std::string png = attachment("a.png", "image/png", "x");
    // The member pointer lets one table drive both send commands. Default arguments do not apply
    // through such a pointer, so each case must name its window.
    struct Case {
        CommandAnswer (PairingConversationTest::*run)(const std::string&, std::string_view);
        std::string arguments;
        std::string_view window;
        std::string_view text;
    };
    // Window names are compared with their case, so "Main" is refused. Text made only of
    // whitespace is invalid, the no-break space included. Length is measured before trimming:
    // 31,999 letters plus two spaces is 32,001 and is refused, although the trimmed text would
    // fit. For media, both an empty list and four files are refused.
    const Case cases[] = {
        {&PairingConversationTest::text, R"({"content":"oi"})", "avatar", kSendTextWindowRefusal},
        {&PairingConversationTest::text, R"({"content":"oi"})", "Main", kSendTextWindowRefusal},
        {&PairingConversationTest::text, R"({"content":" \n\t\u00a0"})", kMainWindow, kSendTextInvalid},
        {&PairingConversationTest::text, R"({"content":")" + std::string(31'999, 'a') + R"(  "})", kMainWindow,
         kSendTextInvalid},
        {&PairingConversationTest::media, media_arguments("oi", {png}), "avatar", kSendPairingMediaWindowRefusal},
        {&PairingConversationTest::media, media_arguments("oi", {}), kMainWindow, kSendPairingMediaInvalid},
        {&PairingConversationTest::media, media_arguments("oi", {png, png, png, png}), kMainWindow,
         kSendPairingMediaInvalid},
        {&PairingConversationTest::media, media_arguments(std::string(32'001, 'a'), {png}), kMainWindow,
         kSendPairingMediaInvalid},
    };
    for (const Case& c : cases) {
        // The trace is cut to 60 characters because some arguments run past 32,000.
        EXPECT_EQ((this->*c.run)(c.arguments, c.window), failure_answer(c.text)) << c.arguments.substr(0, 60);
    }
    EXPECT_EQ(history("avatar"), failure_answer(kUnifiedHistoryWindowRefusal));

    // Not paired: the send commands answer their not-connected texts.
    pairing::set_pairing_snapshot(state_, {});
    // These arguments and the window are valid, so the answer can come only from the emptied
    // snapshot.
    EXPECT_EQ(text(R"({"content":"oi"})"), failure_answer(kSendTextNotPaired));
    EXPECT_EQ(media(media_arguments("oi", {png})), failure_answer(kSendPairingMediaNotPaired));
    EXPECT_EQ(sent(kPairingRefreshPath), refreshes);
    // This total covers every path, so a stray request to an endpoint the other counts do not look
    // at would show up here.
    EXPECT_EQ(service_.http().requests().size(), refreshes + 2U);  // the start and the redemption
}

// The limit is not counted in bytes: each "é" takes two in UTF-8, so this text is 64,000 bytes
// long and still accepted. The reply, eight characters longer than the text, shows that answers
// are not held to the same 32,000.
TEST_F(PairingConversationTest, AcceptsThirtyTwoThousandAccentedLetters) {
    std::string content;
    for (int i = 0; i < 32'000; ++i) content += "é";
    const CommandAnswer answer = text(R"({"content":")" + content + R"("})");
    EXPECT_EQ(answer, value_answer(R"({"content":"Recebi: )" + content + R"("})"));
}

// Every answer shape the reader refuses, and the service's own refusal, give the one failure text
// after exactly one chat request; the pairing still reads "paired".
TEST_F(PairingConversationTest, ABadOrRefusingReplyFailsWithoutResending) {
    for (std::string_view name : {"pairing-chat-comment", "pairing-chat-no-blank", "pairing-chat-unknown-member",
                                  "pairing-chat-error-event", "pairing-chat-done-other-id", "pairing-chat-non-utf8"}) {
        SCOPED_TRACE(name);
        // The scenario is set anew on each pass, while the request count keeps growing across
        // passes, hence the count taken just after.
        service_.use_scenario(*simulator::scenario_named(name));
        const std::size_t before = sent(kPairingChatPath);
        EXPECT_EQ(text(R"({"content":"oi"})"), failure_answer(kSendTextFailure));
        EXPECT_EQ(sent(kPairingChatPath), before + 1);
        EXPECT_EQ(pairing_word(), "paired");
    }
}

TEST_F(PairingConversationTest, ReadsTheReplyByItsContentTypeAndSize) {
    const std::string id_marker = "@ID@";
    // Builds a reply that is loose in its framing but must be accepted: CRLF and LF endings are
    // mixed, some events follow each other without a blank line, and the last line has no ending
    // at all. The id is left as a marker because it is known only once the request arrives.
    const auto stream = [&](std::string_view chunk) {
        return "data: {\"type\":\"status\",\"phase\":\"accepted\"}\r\n\r\n"
               "data: {\"type\":\"status\",\"phase\":\"thinking\"}\n"
               "data: {\"type\":\"chunk\",\"content\":\"" +
               std::string(chunk) +
               "\"}\n"
               "data: {\"type\":\"done\",\"clientMessageId\":\"" +
               id_marker + "\"}";
    };
    struct Case {
        std::string content_type;
        std::string body;
        bool accepted;
    };
    // Blank lines are skipped, so they pad a valid reply to a size; the id takes 32 bytes more than its marker.
    const std::string padded = stream("a") + std::string(131'072 - 32 - stream("a").size(), '\n');
    // The media type must match in lower case, though a parameter such as charset may follow it. A
    // missing Content-Type is refused just like a wrong one, even when the body is a valid stream.
    const Case cases[] = {
        {"text/event-stream", stream(" a b "), true},
        {"text/event-stream;charset=utf-8", padded, true},  // exactly 131072 bytes
        {"text/event-stream", padded + "\n", false},        // one byte more
        {"TEXT/EVENT-STREAM", stream("a"), false},
        {"application/json", stream("a"), false},
        {"", stream("a"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content_type + " " + std::to_string(c.body.size()));
        // The callback captures by reference, which holds because text() below waits for the
        // answer within the same pass of the loop.
        service_.rewrite_next(kPairingChatPath, [&](test::ScriptedAnswer answer) {
            // The simulator's own answer ends with the done event, so the text after the last
            // "data: " is that event's JSON. It carries the id this request used, and a reply with
            // any other id would be refused for the wrong reason.
            const auto body = nlohmann::json::parse(answer.body.substr(answer.body.rfind("data: ") + 6));
            std::string replaced = c.body;
            replaced.replace(replaced.find(id_marker), id_marker.size(), body["clientMessageId"].get<std::string>());
            answer.body = replaced;
            // The simulator's headers go first, so that the case alone decides the content type.
            // An empty string in the table means that no such header is sent.
            answer.headers.clear();
            if (!c.content_type.empty()) answer.headers.push_back({"Content-Type", c.content_type});
            return answer;
        });
        const CommandAnswer answer = text(R"({"content":"oi"})");
        if (c.accepted) {
            EXPECT_EQ(answer.kind, CommandAnswer::Kind::Value);
        } else {
            EXPECT_EQ(answer, failure_answer(kSendTextFailure));
        }
    }
    // A plain send still works after the refused replies, so none of them ended the pairing.
    EXPECT_EQ(text(R"({"content":"oi"})").kind, CommandAnswer::Kind::Value);
}

TEST_F(PairingConversationTest, AGrantWithoutChatWriteSendsNoChatButKeepsTheRotatedToken) {
    // The scopes are set before the command because its refresh is what grants them. Here
    // chat:write is missing, and in the second half media:write is.
    service_.grant_pairing_scopes({"desktop:chat:read", "desktop:media:write"});
    EXPECT_EQ(text(R"({"content":"oi"})"), failure_answer(kSendTextFailure));
    service_.grant_pairing_scopes({"desktop:chat:write", "desktop:chat:read"});
    EXPECT_EQ(media(media_arguments("oi", {attachment("a.png", "image/png", "x")})),
              failure_answer(kSendPairingMediaFailure));  // the missing media scope is not the upload's text
    EXPECT_EQ(sent(kPairingChatPath), 0U);
    EXPECT_EQ(sent(kPairingUploadPath), 0U);
    // Both commands did refresh before stopping, so the rotated token has to be stored even though
    // nothing was sent with it.
    EXPECT_EQ(stored_token(), service_.current_pairing_refresh_token());
}

TEST_F(PairingConversationTest, UploadsEachFileInOrderThenSendsOneChatNamingThem) {
    // The explicit length of 7 keeps the zero byte and what follows; without it the string would
    // end after "%PDF". The bytes also include 0xff, so any treatment of the file as text would
    // show in the upload body.
    const std::string pdf = std::string("%PDF\0\xff\x01", 7);
    // Blank content is allowed when files come with it, unlike in a text message. It is trimmed to
    // an empty string, which the chat body below shows as "content":"".
    const CommandAnswer answer = media(media_arguments(
        " \\n", {attachment("a.png", "image/png", "png"), attachment("nota fiscal.pdf", "application/pdf", pdf),
                 attachment("voz_1.ogg", "audio/ogg", "ogg")}));
    EXPECT_EQ(answer, value_answer(R"({"content":"Recebi seus anexos.\nAnexos: a.png, nota fiscal.pdf, voz_1.ogg"})"));

    const auto uploads = service_.requests(kPairingUploadPath);
    ASSERT_EQ(uploads.size(), 3U);
    const std::string names[] = {"a.png", "nota fiscal.pdf", "voz_1.ogg"};
    const std::string types[] = {"image/png", "application/pdf", "audio/ogg"};
    const std::string bodies[] = {"png", pdf, "ogg"};
    std::vector<std::string> upload_ids;
    for (std::size_t i = 0; i < uploads.size(); ++i) {
        const test::RecordedRequest& upload = uploads[i];
        EXPECT_EQ(upload.body, bodies[i]);
        EXPECT_EQ(upload.header_values("Accept"), std::vector<std::string>{"application/json"});
        EXPECT_EQ(upload.header_values("Content-Type"), std::vector<std::string>{"application/octet-stream"});
        EXPECT_EQ(upload.header_values("X-Vorn-Media-Type"), std::vector<std::string>{types[i]});
        // The name travels as base64url, which keeps it plain ASCII in the header whatever
        // characters it has, such as the space in "nota fiscal.pdf".
        EXPECT_EQ(upload.header_values("X-Vorn-Media-Name"),
                  std::vector<std::string>{core::base64url_encode(core::as_bytes(names[i]))});
        upload_ids.push_back(upload.header_values("X-Vorn-Client-Upload-Id").at(0));
        expect_bearer_of_latest_grant(upload);
    }

    const auto chats = service_.requests(kPairingChatPath);
    ASSERT_EQ(chats.size(), 1U);
    const auto chat = body_of(chats[0]);
    const std::string id = chat["clientMessageId"];
    // The ids are taken from the parsed request and written out again, so the whole body can be
    // compared as text without knowing them beforehand.
    std::string ids;
    for (const auto& public_id : chat["attachmentIds"])
        ids += (ids.empty() ? "\"" : ",\"") + public_id.get<std::string>() + "\"";
    EXPECT_EQ(chats[0].body, R"({"content":"","clientMessageId":")" + id + R"(","attachmentIds":[)" + ids + "]}");
    EXPECT_EQ(chats[0].header_values("Accept"), std::vector<std::string>{"text/event-stream"});
    // The chat's message id joins the three upload ids, since all four must differ. Sorting comes
    // first because std::unique only notices equal neighbours; it returns the end exactly when
    // there were none.
    upload_ids.push_back(id);
    std::sort(upload_ids.begin(), upload_ids.end());
    EXPECT_EQ(std::unique(upload_ids.begin(), upload_ids.end()), upload_ids.end()) << "one fresh id each";
}

// The first failed upload ends the send: nothing after it is uploaded and no chat is sent.
TEST_F(PairingConversationTest, AFailedUploadEndsTheSendWithItsText) {
    // Two valid files are needed: with one alone, a count of one upload could not show that the
    // send stopped.
    const std::vector<std::string> two{attachment("a.png", "image/png", "x"), attachment("b.png", "image/png", "y")};
    struct Case {
        std::string_view scenario;
        std::string_view text;
    };
    for (const Case& c : {Case{"pairing-upload-missing", kSendPairingMediaUnavailable},
                          Case{"pairing-upload-unavailable", kSendPairingMediaUnavailable},
                          Case{"pairing-upload-unauthorized", kSendPairingMediaNotAllowed}}) {
        SCOPED_TRACE(c.scenario);
        service_.use_scenario(*simulator::scenario_named(c.scenario));
        const std::size_t before = sent(kPairingUploadPath);
        EXPECT_EQ(media(media_arguments("oi", two)), failure_answer(c.text));
        EXPECT_EQ(sent(kPairingUploadPath), before + 1);
    }
    // Clears the last scenario, so that the first upload in the next loop can succeed.
    service_.use_scenario({});
    for (const int status : {403, 404, 500, 502, 413}) {
        SCOPED_TRACE(status);
        const std::size_t before = sent(kPairingUploadPath);
        // The unchanged rewrite uses up the first upload's turn and lets the simulator's real
        // answer through. The failing status queued after it then meets the second upload, which
        // is why two uploads are expected below.
        service_.rewrite_next(kPairingUploadPath, [](test::ScriptedAnswer answer) { return answer; });
        service_.answer_next(kPairingUploadPath, json_reply(status, R"({"error":"x"})"));
        // Only 403 and 404 have texts of their own here; 413, 500 and 502 share the general
        // failure.
        const std::string_view expected = status == 403   ? kSendPairingMediaNotAllowed
                                          : status == 404 ? kSendPairingMediaUnavailable
                                                          : kSendPairingMediaFailure;
        EXPECT_EQ(media(media_arguments("oi", two)), failure_answer(expected));
        EXPECT_EQ(sent(kPairingUploadPath), before + 2) << "the second upload is not repeated";
    }
    // A file that fails its checks is not sent, nor is anything after it.
    for (const std::string& bad :
         {attachment("a.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document", "x"),
          attachment("a..png", "image/png", "x"), attachment("vazio.png", "image/png", "")}) {
        const std::size_t before = sent(kPairingUploadPath);
        // The bad file sits between two good ones. The first is uploaded before the bad one is
        // looked at, so checks run file by file as the send reaches them, not over the whole list
        // beforehand. The three bad files have a type that is not accepted, a name with two dots
        // in a row, and no content.
        EXPECT_EQ(media(media_arguments("oi", {two[0], bad, two[1]})), failure_answer(kSendPairingMediaFailure));
        EXPECT_EQ(sent(kPairingUploadPath), before + 1);
    }
    // Holds for the whole test: even where the first file was uploaded, no chat mentions it.
    EXPECT_EQ(sent(kPairingChatPath), 0U);
}

TEST_F(PairingConversationTest, RefusesAnUploadAnswerThatDoesNotDescribeTheFile) {
    const std::string png = attachment("a.png", "image/png", "x");
    // Alters one detail of the simulator's genuine upload answer, so a refusal can only come from
    // that detail. The ordered JSON type keeps the members in their original order. The change is
    // captured by value because it runs during the later upload, after this lambda has returned.
    const auto bend = [this](std::function<void(nlohmann::ordered_json&)> change) {
        service_.rewrite_next(kPairingUploadPath, [change](test::ScriptedAnswer answer) {
            auto json = nlohmann::ordered_json::parse(answer.body);
            change(json);
            answer.body = json.dump();
            return answer;
        });
    };
    // The name in the answer must equal the one sent, case included.
    bend([](auto& json) { json["asset"]["name"] = "A.png"; });
    EXPECT_EQ(media(media_arguments("oi", {png})), failure_answer(kSendPairingMediaFailure));
    // An upload that was accepted but is still being processed counts as a failure; the command
    // does not wait for it.
    bend([](auto& json) { json["asset"]["status"] = "processing"; });
    EXPECT_EQ(media(media_arguments("oi", {png})), failure_answer(kSendPairingMediaFailure));
    // Exactly 65536 bytes are read; one more is refused.
    for (const std::size_t size : {std::size_t{65'536}, std::size_t{65'537}}) {
        service_.rewrite_next(kPairingUploadPath, [size](test::ScriptedAnswer answer) {
            answer.body = padded_to(answer.body, size);
            return answer;
        });
        const CommandAnswer answer = media(media_arguments("oi", {png}));
        // The answer must be a value for 65,536 bytes and a failure for 65,537, so one comparison
        // serves both passes.
        EXPECT_EQ(answer.kind == CommandAnswer::Kind::Value, size == 65'536) << answer.text;
    }
    // Of the four sends in this test, only the one with the 65,536-byte answer gets as far as the
    // chat.
    EXPECT_EQ(sent(kPairingChatPath), 1U);
}

TEST_F(PairingConversationTest, UnifiedHistoryAnswersTheTimelineAsReceived) {
    EXPECT_EQ(history(), value_answer(kTimeline));
    const auto reads = service_.requests(kContextTimelinePath);
    ASSERT_EQ(reads.size(), 1U);
    EXPECT_EQ(reads[0].method, "GET");
    EXPECT_EQ(reads[0].body, "");
    EXPECT_EQ(reads[0].header_values("Accept"), std::vector<std::string>{"application/json"});
    expect_bearer_of_latest_grant(reads[0]);
    EXPECT_EQ(stored_token(), service_.current_pairing_refresh_token());

    // An empty timeline is a valid answer and is passed on as such, not reported as a failure.
    service_.set_recent_work({});
    EXPECT_EQ(history(),
              value_answer(R"({"protocol":"vorn-desktop-v1","continuity":{"mode":"metadata","entries":[]}})"));
}

TEST_F(PairingConversationTest, UnifiedHistoryRefusesWhatItCannotShow) {
    const std::string entry =
        R"({"title":"T","originChannel":"telegram","approvalState":"none","updatedAt":"2031-05-03T18:20:00Z","expiresAt":"2031-05-10T18:20:00Z"})";
    // The extra text lands inside "continuity", right after the entries array, so it must begin
    // with a comma.
    const auto timeline = [&](const std::string& entries, const std::string& extra = "") {
        return R"({"protocol":"vorn-desktop-v1","continuity":{"mode":"metadata","entries":[)" + entries + "]" + extra +
               "}}";
    };
    struct Case {
        std::string body;
        int status;
        bool accepted;
    };
    // The size limit is 16,384 bytes. An unknown member is refused at each level: beside the
    // entries, inside an entry (its closing brace is cut off to make room) and at the top, where
    // even a null value counts. Four entries are too many, and a title with a leading space is
    // refused instead of trimmed. The last case has a valid body, so its status alone fails it.
    const Case cases[] = {
        {timeline(entry), 200, true},
        {padded_to(timeline(entry), 16'384), 200, true},
        {padded_to(timeline(entry), 16'385), 200, false},
        {timeline(entry, R"(,"more":1)"), 200, false},
        {timeline(entry.substr(0, entry.size() - 1) + R"(,"handoffId":1})"), 200, false},
        {R"({"protocol":"vorn-desktop-v1","extra":null,"continuity":{"mode":"metadata","entries":[]}})", 200, false},
        {timeline(entry + "," + entry + "," + entry + "," + entry), 200, false},
        {timeline(
             R"({"title":" T","originChannel":"web","approvalState":"none","updatedAt":"2031-05-03T18:20:00Z","expiresAt":"2031-05-10T18:20:00Z"})"),
         200, false},
        {timeline(entry), 401, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.substr(0, 120));
        service_.answer_next(kContextTimelinePath, json_reply(c.status, c.body));
        const CommandAnswer answer = history();
        if (c.accepted) {
            EXPECT_EQ(answer.kind, CommandAnswer::Kind::Value);
        } else {
            EXPECT_EQ(answer, failure_answer(kUnifiedHistoryFailure));
        }
        // The refresh comes before the read, so the new token must be in the store whether or not
        // the timeline is accepted.
        EXPECT_EQ(stored_token(), service_.current_pairing_refresh_token());
    }
}

TEST_F(PairingConversationTest, UnifiedHistoryNeedsContextReadAndLeavesNoPairingWithoutAToken) {
    // The token is refreshed and stored as usual; the read stops only because the granted scopes
    // do not cover it.
    service_.grant_pairing_scopes({"desktop:chat:write"});
    EXPECT_EQ(history(), failure_answer(kUnifiedHistoryFailure));
    EXPECT_EQ(sent(kContextTimelinePath), 0U);
    EXPECT_EQ(stored_token(), service_.current_pairing_refresh_token());

    // A rotated token that cannot be stored is deleted: the pairing has ended, whichever command found
    // out.
    service_.grant_pairing_scopes(simulator::default_pairing_scopes());
    // The service has already replaced the old token when the write fails, so the copy in the
    // store is of no more use.
    store_.fail_writes(true);
    EXPECT_EQ(history(), failure_answer(kUnifiedHistoryFailure));
    store_.fail_writes(false);
    EXPECT_EQ(stored_token(), std::nullopt);
    EXPECT_EQ(pairing_word(), "failed");
    // Writes work again by now, so this failure comes from the missing token. The timeline is
    // still never requested.
    EXPECT_EQ(history(), failure_answer(kUnifiedHistoryFailure));
    EXPECT_EQ(sent(kContextTimelinePath), 0U);

    // It answers the same whatever the pairing shows.
    pairing::set_pairing_snapshot(state_, {});
    // Unlike the send commands, history has no separate text for a missing pairing. It also leaves
    // the snapshot alone, which still reads "notConnected" afterwards instead of turning to
    // "failed".
    EXPECT_EQ(history(), failure_answer(kUnifiedHistoryFailure));
    EXPECT_EQ(pairing_word(), "notConnected");
}

// Two quick reads take turns with the refresh, so the service never sees one token twice (it would
// revoke the device).
TEST_F(PairingConversationTest, OverlappingHistoryReadsSendEachTokenOnce) {
    const std::string first_token = service_.current_pairing_refresh_token();
    const std::size_t before = sent(kPairingRefreshPath);
    // Holding the answer keeps the first refresh open, which gives the second read time to start
    // while it is in progress.
    service_.hold(kPairingRefreshPath);
    // The async policy is required: under the default one the call could be put off until get(),
    // and the wait below would see no request.
    auto one = std::async(std::launch::async, [this] { return history(); });
    auto two = std::async(std::launch::async, [this] { return history(); });
    ASSERT_TRUE(service_.wait_for_requests(kPairingRefreshPath, before + 1));
    service_.release(kPairingRefreshPath);
    EXPECT_EQ(one.get(), value_answer(kTimeline));
    EXPECT_EQ(two.get(), value_answer(kTimeline));

    const auto refreshes = service_.requests(kPairingRefreshPath);
    ASSERT_EQ(refreshes.size(), before + 2);
    // The first refresh uses the token from before the test and the second must not, so the second
    // read picked up the stored, rotated token only after the first had finished with it.
    EXPECT_EQ(body_of(refreshes[before])["refreshToken"], first_token);
    EXPECT_NE(body_of(refreshes[before + 1])["refreshToken"], first_token);
    // A live token at the end shows that the service did not revoke the device.
    EXPECT_TRUE(service_.pairing_token_is_live(*stored_token()));
}

}  // namespace
}  // namespace tavra::commands::testing
