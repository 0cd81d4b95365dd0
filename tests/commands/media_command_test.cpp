/*
 * Sends chat messages with attachments to a simulated service and checks which route the files
 * take. A single document or JPEG goes base64-encoded inside the chat request; other accepted sets
 * are uploaded first, one file at a time, and the chat then names them by id. MediaCommandTest
 * runs the whole command, from argument and connection checks through the token refresh to the
 * reply. MediaUploadTest calls the upload function directly with scripted answers. The request log
 * and recorded pauses grow during a test, so loops compare against counts taken beforehand.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "commands/conversation_fixture.hpp"
#include "commands/media_chat_send.hpp"
#include "commands/quorvane_chat_commands.hpp"
#include "core/base64.hpp"
#include "quorvane_client/connection_client.hpp"
#include "quorvane_client/media_upload.hpp"

namespace tavra::commands::testing {
namespace {

using quorvane::VornDesktopMediaInput;

constexpr const char* kPdf = "application/pdf";
constexpr const char* kJpeg = "image/jpeg";
constexpr const char* kPng = "image/png";

// The default bytes cover several encoding details at once. 0xfb 0xff 0x00 encodes to "+/8A", with
// both characters that differ between the standard and the URL alphabet; the zero byte would cut
// short any C-string handling; and four bytes leave one over a group of three, which needs "==" as
// padding.
VornDesktopMediaInput file(std::string name, std::string type,
                           std::vector<std::uint8_t> bytes = {0xfb, 0xff, 0x00, 0x41}) {
    return {std::move(name), std::move(type), std::move(bytes)};
}

// The command takes file bytes as a JSON list of numbers. Base64 appears later, in the chat
// request to the service.
Json file_json(const VornDesktopMediaInput& f) {
    return Json{{"name", f.name}, {"mimeType", f.mimeType}, {"bytes", f.bytes}};
}

std::string media_args(std::string_view content, const std::vector<VornDesktopMediaInput>& files) {
    Json list = Json::array();
    for (const auto& f : files) list.push_back(file_json(f));
    return Json{{"content", content}, {"attachments", list}}.dump();
}

// Built from a pair of iterators, so zero bytes inside the file stay in the text.
std::string bytes_text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

class MediaCommandTest : public ConversationTest {
protected:
    // Takes raw JSON so that broken arguments can be sent too. The sleeper is passed in so that
    // pauses between upload tries are recorded for the tests to count.
    CommandAnswer send(std::string_view arguments, std::string_view window = kMainWindow) {
        return send_quorvane_message_with_media(
            state_, store_, window, core::JsonArguments::from_text(std::string(arguments)), sleeper_.sleeper());
    }
    CommandAnswer send(std::string_view content, const std::vector<VornDesktopMediaInput>& files) {
        return send(media_args(content, files));
    }
    static CommandAnswer reply(std::string_view text) { return value_answer(Json{{"content", text}}.dump()); }
};

TEST_F(MediaCommandTest, SendsOneDocumentOrOneJpegInlineAndUploadsEverythingElse) {
    struct Case {
        const char* why;
        std::vector<VornDesktopMediaInput> files;
        const char* inline_key;  // null: uploaded
    };
    // Being alone decides the route as much as the type does: a PDF or a JPEG goes inline by
    // itself, but the two together are uploaded. PNG, WebP and audio files are uploaded even when
    // alone.
    const Case cases[] = {
        {"one PDF", {file("a.pdf", kPdf)}, "inlineDocuments"},
        {"one spreadsheet",
         {file("Plan 2024_01.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")},
         "inlineDocuments"},
        {"one JPEG", {file("foto.jpg", kJpeg)}, "inlineImages"},
        {"one PNG", {file("tela.png", kPng)}, nullptr},
        {"one WebP", {file("x.webp", "image/webp")}, nullptr},
        {"one audio file", {file("voz.mp3", "audio/mpeg")}, nullptr},
        {"a PDF with a JPEG", {file("a.pdf", kPdf), file("b.jpg", kJpeg)}, nullptr},
        {"a PNG with a JPEG", {file("a.png", kPng), file("b.jpg", kJpeg, {1, 2, 3, 4, 5})}, nullptr},
        {"three files", {file("a.txt", "text/plain"), file("b.wav", "audio/wav"), file("c.gif", "image/gif")}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::size_t uploads_before = count(kUpload);
        const std::size_t chats_before = count(kChat);

        // Builds the attachment line expected at the end of the reply, such as "Anexos: a.pdf,
        // b.jpg" for two files.
        std::string names;
        for (const auto& f : c.files) names += (names.empty() ? "\nAnexos: " : ", ") + f.name;
        // The no-break space in front is trimmed together with the plain space and the line break,
        // so the service sees "veja isto".
        EXPECT_EQ(send(" \u00a0veja isto\n", c.files), reply("Recebi: veja isto" + names));

        ASSERT_EQ(count(kChat), chats_before + 1);
        const test::RecordedRequest chat = requests(kChat).back();
        EXPECT_EQ(chat.header_values("Accept"), std::vector<std::string>{});
        EXPECT_EQ(header(chat, "Authorization"), latest_bearer());
        const Json body = body_of(chat);
        EXPECT_EQ(body["content"], "veja isto");
        EXPECT_TRUE(is_v4_uuid(body["clientMessageId"].get<std::string>()));
        EXPECT_FALSE(body.contains("continuityHandoffId") || body.contains("startNewTask"));
        const auto uploads = requests(kUpload);
        if (c.inline_key != nullptr) {
            EXPECT_EQ(uploads.size(), uploads_before);
            // The three keys are content, clientMessageId and the inline list. Counting them
            // catches an extra one, such as attachment ids sent next to inline files.
            ASSERT_EQ(body.size(), 3u) << chat.body;
            const VornDesktopMediaInput& f = c.files.front();
            EXPECT_EQ(body[c.inline_key], Json::parse(Json::array({Json{{"name", f.name},
                                                                        {"mimeType", f.mimeType},
                                                                        {"bytesBase64", core::base64_encode(f.bytes)}}})
                                                          .dump()));
            continue;
        }
        ASSERT_EQ(uploads.size(), uploads_before + c.files.size());
        ASSERT_EQ(body.size(), 3u) << chat.body;
        EXPECT_EQ(body["attachmentIds"].size(), c.files.size());
        // Uploads follow the order of the files, so upload i belongs to file i, counted from the
        // length of the log before this case.
        for (std::size_t i = 0; i < c.files.size(); ++i) {
            const test::RecordedRequest& upload = uploads[uploads_before + i];
            EXPECT_EQ(upload.method, "POST");
            EXPECT_EQ(header(upload, "Accept"), "application/json");
            EXPECT_EQ(header(upload, "Content-Type"), "application/octet-stream");
            EXPECT_EQ(header(upload, "X-Vorn-Media-Type"), c.files[i].mimeType);
            EXPECT_EQ(header(upload, "X-Vorn-Media-Name"), core::base64url_encode(core::as_bytes(c.files[i].name)));
            EXPECT_TRUE(is_v4_uuid(header(upload, "X-Vorn-Client-Upload-Id")));
            // Uploads and chat carry the same bearer: one fresh grant serves the whole message.
            EXPECT_EQ(header(upload, "Authorization"), header(chat, "Authorization"));
            EXPECT_EQ(upload.body, bytes_text(c.files[i].bytes));
        }
    }
    // "+/8A": the inline bytes use the standard alphabet, padded.
    EXPECT_EQ(core::base64_encode(file("x", "y").bytes), "+/8AQQ==");
}

TEST_F(MediaCommandTest, TextOfOnlyWhiteSpaceIsSentAsEmptyContent) {
    // Text that trims to nothing is allowed when a file comes with it; the reply then opens with a
    // sentence of its own.
    EXPECT_EQ(send("  \n\t", {file("a.pdf", kPdf)}), reply("Recebi seus anexos.\nAnexos: a.pdf"));
    EXPECT_EQ(body_of(requests(kChat).front())["content"], "");
}

TEST_F(MediaCommandTest, RefusesBeforeTouchingTheStoreOrTheNetwork) {
    using W = quorvane::ConnectionWord;
    const auto pdf = file("a.pdf", kPdf);
    const std::string one = media_args("oi", {pdf});
    // Argument errors name the command, the key and, for a fault inside an attachment, the struct.
    // They are compared whole, so any change of wording shows up here.
    const std::string invalid = "argumentos inválidos para send_quorvane_message_with_media: ";
    const std::string unknown_key = invalid +
                                    R"(chave "attachments": chave desconhecida em struct VornDesktopMediaInput, )"
                                    "esperada uma de `name`, `mimeType`, `bytes`";
    const std::string byte_over =
        invalid + R"(chave "attachments": em struct VornDesktopMediaInput, chave `bytes`: número fora do )"
                  "intervalo de 0 a 255";
    const std::string missing_bytes =
        invalid + R"(chave "attachments": chave `bytes` ausente em struct VornDesktopMediaInput)";
    const std::string missing_list = invalid + R"(chave "attachments" ausente)";
    // The first three rows carry valid arguments, so the window or the connection alone explains
    // the refusal. The others come from the main window while connected and fail on their
    // arguments. Three attachments pass elsewhere in these tests, so none and four are the nearest
    // counts outside the range.
    const RefusedSend cases[] = {
        {"avatar window", one, "avatar", W::Connected, kSendMediaWindowRefusal},
        {"authorizing", one, "main", W::Authorizing, kSendMediaNotConnected},
        {"not connected", one, "main", W::NotConnected, kSendMediaNotConnected},
        {"no attachment", media_args("oi", {}), "main", W::Connected, kSendMediaInvalid},
        {"four attachments", media_args("oi", {pdf, pdf, pdf, pdf}), "main", W::Connected, kSendMediaInvalid},
        // The text the user typed counts, blanks that trimming would remove included.
        {"32001 characters before trimming", media_args(std::string(31999, ' ') + "ab", {pdf}), "main", W::Connected,
         kSendMediaInvalid},
        {"unknown key in an attachment",
         R"({"content":"","attachments":[{"name":"a","mimeType":"b","bytes":[],"x":1}]})", "main", W::Connected,
         unknown_key},
        {"byte over 255", R"({"content":"","attachments":[{"name":"a","mimeType":"b","bytes":[256]}]})", "main",
         W::Connected, byte_over},
        {"missing bytes", R"({"content":"","attachments":[{"name":"a","mimeType":"b"}]})", "main", W::Connected,
         missing_bytes},
        {"no attachment list", R"({"content":""})", "main", W::Connected, missing_list},
    };
    expect_refused_untouched(cases, [&](auto arguments, auto window) { return send(arguments, window); });
}

TEST_F(MediaCommandTest, AFileThatFailsItsChecksIsNeverSent) {
    struct Case {
        const char* why;
        std::vector<VornDesktopMediaInput> files;
    };
    // Two files of the same inline kind are refused and not moved to the upload route, though a
    // PDF with a JPEG is uploaded. Types are matched exactly: image/jpg, capitals and an added
    // charset all fail.
    const Case cases[] = {
        {"two PDFs", {file("a.pdf", kPdf), file("b.pdf", kPdf)}},
        {"two JPEGs", {file("a.jpg", kJpeg), file("b.jpg", kJpeg)}},
        {"an accented inline name", {file("relatório.pdf", kPdf)}},
        {"a climbing inline name", {file("../a.pdf", kPdf)}},
        {"an empty inline file", {file("a.jpg", kJpeg, {})}},
        {"an upload type not listed", {file("a.bmp", "image/bmp")}},
        {"image/jpg", {file("a.jpg", "image/jpg")}},
        {"a type with a parameter", {file("a.txt", "text/plain; charset=utf-8")}},
        {"a type in capitals", {file("a.png", "IMAGE/PNG")}},
        {"an upload name with parentheses", {file("file(1).png", kPng)}},
        {"an empty upload", {file("a.png", kPng, {})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(send("oi", c.files), failure_answer(kSendMediaFailure));
    }
    // Each try spends one refresh, because these files are checked after the grant is renewed, but
    // still before an upload or chat request goes out.
    EXPECT_EQ(count(kRefresh), std::size(cases));
    EXPECT_EQ(count(kUpload), 0u);
    EXPECT_EQ(count(kChat), 0u);
}

TEST_F(MediaCommandTest, SizeLimitsAreInBytesWithBothEndsIncluded) {
    struct Case {
        const char* why;
        VornDesktopMediaInput file;
        bool sent;
        std::size_t uploads;
    };
    // The limits are 3 MiB (3 x 1048576 = 3145728) for an inline JPEG and 10 MiB (10485760) for an
    // upload. A JPEG one byte over the inline limit would fit an upload, but the route is picked
    // first and does not change.
    const Case cases[] = {
        {"largest inline JPEG", file("a.jpg", kJpeg, std::vector<std::uint8_t>(3'145'728, 7)), true, 0},
        {"inline JPEG one byte over, not uploaded instead",
         file("a.jpg", kJpeg, std::vector<std::uint8_t>(3'145'729, 7)), false, 0},
        {"largest upload", file("a.png", kPng, std::vector<std::uint8_t>(10'485'760, 7)), true, 1},
        {"upload one byte over", file("a.png", kPng, std::vector<std::uint8_t>(10'485'761, 7)), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::size_t uploads_before = count(kUpload);
        const std::size_t chats_before = count(kChat);
        // The function beneath the command is called here, because the command's answer shows
        // neither the error code nor what is left in the files. It gets a copy, since sending
        // empties the bytes.
        std::vector<VornDesktopMediaInput> files{c.file};
        const auto result = send_quorvane_media_message(state_, store_, "oi", files, sleeper_.sleeper());
        EXPECT_EQ(result.ok(), c.sent);
        if (!result.ok()) {
            EXPECT_EQ(result.error(), quorvane::ConversationCode::InvalidData);
        }
        EXPECT_EQ(count(kUpload) - uploads_before, c.uploads);
        EXPECT_EQ(count(kChat) - chats_before, c.sent ? 1u : 0u);
        if (c.sent) {
            EXPECT_TRUE(files.front().bytes.empty()) << "the bytes are taken once encoded or uploaded";
        }
    }
    // The last case uploads nothing, so the last logged upload is the largest allowed one, and it
    // must have arrived whole.
    EXPECT_EQ(requests(kUpload).back().body.size(), 10'485'760u);
}

TEST_F(MediaCommandTest, ScopesOfTheFreshGrantDecideWhatMaySend) {
    // The chat scope is enough for inline files. The PNG also needs an upload, which this grant
    // does not cover.
    simulator_.grant_scopes({"desktop:bootstrap", "desktop:chat:write"});
    EXPECT_EQ(send("oi", {file("a.pdf", kPdf)}).kind, CommandAnswer::Kind::Value);
    EXPECT_EQ(send("oi", {file("a.jpg", kJpeg)}).kind, CommandAnswer::Kind::Value);
    EXPECT_EQ(send("oi", {file("a.png", kPng)}), failure_answer(kSendMediaNotAllowed));
    EXPECT_EQ(count(kUpload), 0u);

    // With the upload scope but without the chat scope nothing is sent. The missing chat
    // permission is noticed before the upload, so no file is left at the service without a
    // message.
    simulator_.grant_scopes({"desktop:media:write", "desktop:agent:full"});
    EXPECT_EQ(send("oi", {file("a.pdf", kPdf)}), failure_answer(kSendMediaNotAllowed));
    EXPECT_EQ(send("oi", {file("a.png", kPng)}), failure_answer(kSendMediaNotAllowed));
    EXPECT_EQ(count(kUpload), 0u);
    EXPECT_EQ(count(kChat), 2u);
    // A refusal for scopes comes after the refresh, so the new refresh token must have been stored
    // all the same.
    EXPECT_EQ(stored_token(), simulator_.current_refresh_token());
}

// Inline replies stream in and a break goes to the lookup; a reply to uploaded files is read whole,
// and only one too large or unusable goes to the lookup.
TEST_F(MediaCommandTest, BrokenRepliesFollowTheirRoutesRules) {
    struct Case {
        const char* why;
        VornDesktopMediaInput file;
        ChatFault fault;
        std::string_view text;  // empty: the reply, found by the lookup when `lookups`
        std::size_t lookups;
    };
    const auto pdf = file("a.pdf", kPdf);
    const auto png = file("a.png", kPng);
    // An empty text means the full reply still reaches the caller, by way of the lookup. A cut
    // reply is looked up on the inline route but reported as interrupted on the upload route. In
    // these rows an error event, or a done event for another message, is a plain failure without a
    // lookup.
    const Case cases[] = {
        {"inline, cut", pdf, ChatFault::CutAfterBytes, {}, 1},
        {"inline, no done event", pdf, ChatFault::NoDoneEvent, {}, 1},
        {"inline, error event", pdf, ChatFault::ErrorEvent, kSendMediaFailure, 0},
        {"upload, cut", png, ChatFault::CutAfterBytes, kSendMediaInterrupted, 0},
        {"upload, over 128 KiB", png, ChatFault::Oversized, {}, 1},
        {"upload, no done event", png, ChatFault::NoDoneEvent, {}, 1},
        {"upload, done for another message", png, ChatFault::DoneForAnotherId, kSendMediaFailure, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Each case gets its own simulator, so request counts start afresh. The routing object is
        // declared after the simulator it points to and is therefore destroyed first.
        simulator::ServiceSimulator simulator;
        Scenario scenario;
        scenario.chat_fault = c.fault;
        scenario.cut_after_bytes = 60;
        simulator.use_scenario(scenario);
        enroll(simulator);
        test::ScopedTestRouting routing(simulator.routing());

        const CommandAnswer answer = send("oi", {c.file});

        EXPECT_EQ(answer, c.text.empty() ? reply("Recebi: oi\nAnexos: " + c.file.name) : failure_answer(c.text));
        // There is one chat request even when the reply broke: the service may already have taken
        // the message, so sending it again could post it twice.
        EXPECT_EQ(simulator.requests(kChat).size(), 1u);
        EXPECT_EQ(simulator.requests(kLookup).size(), c.lookups);
    }
}

TEST_F(MediaCommandTest, AChatRequestAnsweredWithAnErrorStatusIsNeitherRepeatedNorLookedUp) {
    // The same 500 answers both sends, one for each route. An error status is final here, unlike a
    // reply that breaks off.
    simulator_.http().answer("POST", std::string(kChat), json_reply(500, "{}"));
    EXPECT_EQ(send("oi", {file("a.pdf", kPdf)}), failure_answer(kSendMediaFailure));
    EXPECT_EQ(send("oi", {file("a.png", kPng)}), failure_answer(kSendMediaFailure));
    EXPECT_EQ(count(kChat), 2u);
    EXPECT_EQ(count(kLookup), 0u);
}

TEST_F(MediaCommandTest, TheFirstFailedUploadEndsTheMessage) {
    // The second file is not an upload type: the first is already stored, the third never looked at.
    EXPECT_EQ(send("oi", {file("a.png", kPng), file("b.bmp", "image/bmp"), file("c.png", kPng)}),
              failure_answer(kSendMediaFailure));
    EXPECT_EQ(count(kUpload), 1u);

    // The media endpoint goes missing after the first file.
    const Json first{{"asset",
                      {{"publicId", "vornmed_first"},
                       {"name", "a.png"},
                       {"mimeType", kPng},
                       {"sizeBytes", 4},
                       {"kind", "image"},
                       {"status", "ready"}}}};
    simulator_.http().answer_in_turn("POST", std::string(kUpload),
                                     {json_reply(200, first.dump()), json_reply(404, "")});
    EXPECT_EQ(send("oi", {file("a.png", kPng), file("b.png", kPng), file("c.png", kPng)}),
              failure_answer(kSendMediaUnavailable));
    // One upload from the first message plus two from this one: the 404 is not tried again and
    // c.png is not reached.
    EXPECT_EQ(count(kUpload), 3u);
    EXPECT_EQ(count(kChat), 0u);
}

TEST_F(MediaCommandTest, AFlakyUploadIsRepeatedOnceWithTheSameUploadId) {
    Scenario flaky;
    flaky.flaky_upload_status = 503;
    simulator_.use_scenario(flaky);

    EXPECT_EQ(send("oi", {file("a.png", kPng)}), reply("Recebi: oi\nAnexos: a.png"));
    const auto uploads = requests(kUpload);
    ASSERT_EQ(uploads.size(), 2u);
    // Both tries carry one upload id, so the service can tell a repeat from a second file.
    EXPECT_EQ(header(uploads[0], "X-Vorn-Client-Upload-Id"), header(uploads[1], "X-Vorn-Client-Upload-Id"));
    EXPECT_EQ(uploads[0].body, uploads[1].body);
    EXPECT_EQ(sleeper_.pauses(), pauses_of(1, milliseconds(350)));
}

TEST_F(MediaCommandTest, AnEndedConnectionHasTheMediaExpiryText) {
    // The refresh finds no connection at the service. That has a text of its own for media and
    // moves the state to Failed.
    Scenario ended;
    ended.refresh_not_found = true;
    simulator_.use_scenario(ended);
    EXPECT_EQ(send("oi", {file("a.pdf", kPdf)}), failure_answer(kSendMediaExpired));
    EXPECT_EQ(connection(), quorvane::ConnectionWord::Failed);
}

// --- one upload, answer by answer ---

Json asset_json(std::string_view name = "a.png", std::string_view type = kPng, std::string_view status = "ready",
                std::string_view id = "vornmed_abc123") {
    return Json{{"asset",
                 {{"publicId", id},
                  {"name", name},
                  {"mimeType", type},
                  {"sizeBytes", 4},
                  {"kind", "image"},
                  {"status", status}}}};
}

// The status is 200 and the whole body would be valid, but it breaks off after five bytes, so the
// read fails and not the check of the asset.
test::ScriptedAnswer cut_body() {
    test::ScriptedAnswer answer = json_reply(200, asset_json().dump());
    answer.cut_after = 5;
    return answer;
}

class MediaUploadTest : public ConversationTest {
protected:
    // Scripts the answers in order, runs one upload and checks that the bytes were taken, whether
    // it succeeded or not. Each call makes its own attachment and client, so nothing but the
    // request log and the pauses carries over.
    Result<std::string, quorvane::ConversationCode> upload(std::vector<test::ScriptedAnswer> answers) {
        simulator_.http().answer_in_turn("POST", std::string(kUpload), std::move(answers));
        auto client = quorvane::build_connection_client();
        EXPECT_TRUE(client.ok());
        VornDesktopMediaInput attachment = file("a.png", kPng);
        auto result = quorvane::upload_connection_media(*client, "vorn_at2_upload", attachment, sleeper_.sleeper());
        EXPECT_TRUE(attachment.bytes.empty());
        return result;
    }
};

TEST_F(MediaUploadTest, RetriesOnceAfterAServerErrorOrAFailedReadAndNeverAfterOtherAnswers) {
    struct Case {
        const char* why;
        std::vector<test::ScriptedAnswer> answers;
        std::optional<quorvane::ConversationCode> code;  // none: the asset's id
        std::size_t requests;
    };
    // A second try follows a 5xx status or a body that breaks off, and there is no third. An
    // answer read to its end is final, whatever is wrong in it, and 600 lies outside the 5xx
    // range. The largest answer accepted is 16 KiB, 16384 bytes.
    const Case cases[] = {
        {"503, then the asset", {json_reply(503, ""), json_reply(200, asset_json().dump())}, std::nullopt, 2},
        {"500 twice", {json_reply(500, ""), json_reply(500, "")}, quorvane::ConversationCode::UploadUnavailable, 2},
        {"body broken, then the asset", {cut_body(), json_reply(200, asset_json().dump())}, std::nullopt, 2},
        {"body broken twice", {cut_body(), cut_body()}, quorvane::ConversationCode::UploadUnavailable, 2},
        {"502, then 404", {json_reply(502, ""), json_reply(404, "")}, quorvane::ConversationCode::UploadUnavailable, 2},
        {"404", {json_reply(404, "")}, quorvane::ConversationCode::UploadUnavailable, 1},
        {"401", {json_reply(401, "")}, quorvane::ConversationCode::ScopeMissing, 1},
        {"403", {json_reply(403, "")}, quorvane::ConversationCode::ScopeMissing, 1},
        {"400", {json_reply(400, "")}, quorvane::ConversationCode::InvalidData, 1},
        {"409", {json_reply(409, "")}, quorvane::ConversationCode::InvalidData, 1},
        {"413", {json_reply(413, "")}, quorvane::ConversationCode::InvalidData, 1},
        {"302, not followed", {json_reply(302, "")}, quorvane::ConversationCode::InvalidData, 1},
        {"600", {json_reply(600, "")}, quorvane::ConversationCode::InvalidData, 1},
        {"exactly 16 KiB", {json_reply(200, padded_to(asset_json().dump(), 16384))}, std::nullopt, 1},
        {"one byte more",
         {json_reply(200, padded_to(asset_json().dump(), 16385))},
         quorvane::ConversationCode::InvalidData,
         1},
        {"not an asset",
         {json_reply(200, R"({"asset":{"publicId":"vornmed_x"}})")},
         quorvane::ConversationCode::InvalidData,
         1},
        {"name in other case",
         {json_reply(200, asset_json("A.png").dump())},
         quorvane::ConversationCode::InvalidData,
         1},
        {"type in other case",
         {json_reply(200, asset_json("a.png", "image/PNG").dump())},
         quorvane::ConversationCode::InvalidData,
         1},
        {"still processing",
         {json_reply(200, asset_json("a.png", kPng, "processing").dump())},
         quorvane::ConversationCode::InvalidData,
         1},
        {"foreign id",
         {json_reply(200, asset_json("a.png", kPng, "ready", "media_abc123").dump())},
         quorvane::ConversationCode::InvalidData,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::size_t before = count(kUpload);
        const std::size_t paused = sleeper_.pauses().size();

        const auto result = upload(c.answers);

        if (c.code) {
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error(), *c.code);
        } else {
            ASSERT_TRUE(result.ok());
            EXPECT_EQ(*result, "vornmed_abc123");
        }
        const auto uploads = requests(kUpload);
        ASSERT_EQ(uploads.size() - before, c.requests);
        // There is one pause fewer than requests: the wait falls between two tries, with none
        // after the last.
        EXPECT_EQ(sleeper_.pauses().size() - paused, c.requests - 1);
        if (c.requests == 2) {
            EXPECT_EQ(header(uploads[before], "X-Vorn-Client-Upload-Id"),
                      header(uploads[before + 1], "X-Vorn-Client-Upload-Id"));
            EXPECT_EQ(uploads[before + 1].body, uploads[before].body);
        }
    }
    for (const auto pause : sleeper_.pauses()) EXPECT_EQ(pause, milliseconds(350));
}

TEST_F(MediaUploadTest, ANameWithASpaceTravelsAsUnpaddedBase64url) {
    auto client = quorvane::build_connection_client();
    ASSERT_TRUE(client.ok());
    // The answer has to repeat this file's name and type, because a mismatch is refused as invalid
    // data.
    simulator_.http().answer("POST", std::string(kUpload),
                             json_reply(200, asset_json("My File_2024-01.txt", "text/plain").dump()));
    VornDesktopMediaInput attachment = file("My File_2024-01.txt", "text/plain");
    ASSERT_TRUE(quorvane::upload_connection_media(*client, "vorn_at2_upload", attachment, sleeper_.sleeper()).ok());
    // The name has 19 bytes: six groups of three give 24 characters and the last byte two more, 26
    // in all, where padding would have added "==".
    EXPECT_EQ(header(requests(kUpload).front(), "X-Vorn-Media-Name"), "TXkgRmlsZV8yMDI0LTAxLnR4dA");
}

}  // namespace
}  // namespace tavra::commands::testing
