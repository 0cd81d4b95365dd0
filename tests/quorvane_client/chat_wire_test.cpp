/*
 * Covers the JSON around a chat message: the request and reply texts, the ids that mark messages,
 * the answer to a media upload and the attachments argument. Writers are compared with exact text,
 * so key order and omitted keys count. The two readers differ in strictness: the upload answer may
 * hold unknown keys, the attachments may not. Number cases put their text into a template with
 * with_value, so JSON that no writer would produce can be tried too.
 */
#include <gtest/gtest.h>

#include <set>

#include "connection_shared/chat_message.hpp"
#include "quorvane_client/chat_wire.hpp"
#include "quorvane_client/connection_client.hpp"
#include "quorvane_client/media_input.hpp"
#include "wire_test_support.hpp"

using namespace tavra;
using namespace tavra::quorvane;
using core::JsonReadFailure;
using test::failure_of;
using test::with_value;

TEST(ChatRequestWriter, LeavesAbsentKeysOutAndWritesStartNewTaskOnlyWhenTrue) {
    // Filled by position: content, message id, attachment ids, documents, images, handoff id,
    // new-task flag. An empty {} leaves an optional member absent, and its key is not written.
    ChatRequest r{"oi", "id-1", {}, {}, {}, {}, false};
    EXPECT_EQ(write_chat_request(r), R"({"content":"oi","clientMessageId":"id-1"})");
    r.startNewTask = true;
    EXPECT_EQ(write_chat_request(r), R"({"content":"oi","clientMessageId":"id-1","startNewTask":true})");
    r.continuityHandoffId = -5;
    EXPECT_EQ(write_chat_request(r),
              R"({"content":"oi","clientMessageId":"id-1","continuityHandoffId":-5,"startNewTask":true})");
    // A handoff id of 0 is still written. Being present decides, not the value, so 0 must not be
    // used to mean "none".
    r = ChatRequest{"a\"\n", "id", {}, {}, {}, 0, false};
    EXPECT_EQ(write_chat_request(r), R"({"content":"a\"\n","clientMessageId":"id","continuityHandoffId":0})");

    r = ChatRequest{"doc", "id", {}, std::vector<InlineFile>{{"a.pdf", "application/pdf", "QUJD"}}, {}, {}, false};
    EXPECT_EQ(
        write_chat_request(r),
        R"({"content":"doc","clientMessageId":"id","inlineDocuments":[{"name":"a.pdf","mimeType":"application/pdf","bytesBase64":"QUJD"}]})");

    // Present lists are written even when empty, in declaration order.
    r = ChatRequest{"x", "id", std::vector<std::string>{}, std::vector<InlineFile>{}, std::vector<InlineFile>{},
                    7,   true};
    EXPECT_EQ(
        write_chat_request(r),
        R"({"content":"x","clientMessageId":"id","attachmentIds":[],"inlineDocuments":[],"inlineImages":[],"continuityHandoffId":7,"startNewTask":true})");
    // The same request is changed step by step: reset() takes a key out again, and setting the
    // flag back to false removes startNewTask. Inside a file the keys stay, even when bytesBase64
    // is empty.
    r.attachmentIds = std::vector<std::string>{"vornmed_1", "vornmed_2"};
    r.inlineDocuments.reset();
    r.inlineImages = std::vector<InlineFile>{{"p.jpg", "image/jpeg", "/9j/"}, {"q.jpg", "image/jpeg", ""}};
    r.continuityHandoffId.reset();
    r.startNewTask = false;
    EXPECT_EQ(
        write_chat_request(r),
        R"({"content":"x","clientMessageId":"id","attachmentIds":["vornmed_1","vornmed_2"],"inlineImages":[{"name":"p.jpg","mimeType":"image/jpeg","bytesBase64":"/9j/"},{"name":"q.jpg","mimeType":"image/jpeg","bytesBase64":""}]})");
}

TEST(ChatReplyWriter, WritesTheOneContentKey) {
    EXPECT_EQ(connection::write_chat_reply("Olá \"mundo\"\n\x1f"), R"({"content":"Olá \"mundo\"\n\u001f"})");
    EXPECT_EQ(connection::write_chat_reply(""), R"({"content":""})");
}

TEST(ClientMessageId, IsAFreshLowerCaseVersion4Uuid) {
    // Needed for its base address, against which each id's lookup path is resolved in the loop.
    auto client = build_connection_client();
    ASSERT_TRUE(client);
    std::set<std::string> seen;
    for (int i = 0; i < 2000; ++i) {
        const std::string id = connection::new_client_message_id();
        ASSERT_EQ(id.size(), 36u);
        for (std::size_t k = 0; k < id.size(); ++k) {
            const char c = id[k];
            // The groups have 8, 4, 4, 4 and 12 digits, so the dashes stand at 8, 13, 18 and 23.
            if (k == 8 || k == 13 || k == 18 || k == 23) {
                ASSERT_EQ(c, '-') << id;
            } else {
                ASSERT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << id;
            }
        }
        // Position 14 opens the third group and holds the version digit. Position 19 opens the
        // fourth, where the two top bits must be 1 and 0, which leaves 8, 9, a and b.
        ASSERT_EQ(id[14], '4') << id;
        ASSERT_NE(std::string_view("89ab").find(id[19]), std::string_view::npos) << id;
        // Every id the client makes is one the completion lookup accepts.
        ASSERT_TRUE(connection_endpoint_url(client->base, completion_lookup_path(id))) << id;
        seen.insert(id);
    }
    // The set drops repeats, so a full count means that no two ids were equal.
    EXPECT_EQ(seen.size(), 2000u);
}

TEST(MediaUploadResponseReading, ObjectAndArrayFormsAndNumberGrammar) {
    // The @ stands where the size goes, without quotes, so a case can insert any text there and
    // not just a number.
    const std::string asset =
        R"({"publicId":"vornmed_1","name":"a.png","mimeType":"image/png","sizeBytes":@,"kind":"image","status":"ready"})";
    auto read = parse_connection_media_upload_response(R"({"asset":)" + with_value(asset, "42") + "}");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->asset.publicId, "vornmed_1");
    EXPECT_EQ(read->asset.sizeBytes, 42u);
    EXPECT_EQ(read->asset.status, "ready");

    auto array = parse_connection_media_upload_response(R"([["vornmed_1","a.png","image/png",42,"image","ready"]])");
    ASSERT_TRUE(array);
    EXPECT_EQ(array->asset.name, "a.png");
    EXPECT_EQ(array->asset.kind, "image");

    struct Case {
        std::string body;
        std::optional<JsonReadFailure> expected;
    };
    const std::string wrap = R"({"asset":@})";
    // The size is an unsigned 64-bit number: 18446744073709551615, which is 2^64 - 1, is read, and
    // one more is WrongKind, not wrapped to 0. A second "asset" key is reported as DuplicateField
    // although its {} would also lack fields. In array form the outer list has one entry and the
    // inner one six.
    const Case cases[] = {
        {with_value(wrap, with_value(asset, "0")), std::nullopt},
        {with_value(wrap, with_value(asset, "18446744073709551615")), std::nullopt},
        {R"({"x":{"y":[1,{"z":null}]},"asset":{"extra":[[]],"publicId":"p","name":"n","mimeType":"m","sizeBytes":1,"kind":"k","status":"s"}})",
         std::nullopt},
        {with_value(wrap, with_value(asset, "18446744073709551616")), JsonReadFailure::WrongKind},
        {with_value(wrap, with_value(asset, "-1")), JsonReadFailure::WrongKind},
        {R"({"asset":{"publicId":"p","publicId":"p","name":"n","mimeType":"m","sizeBytes":1,"kind":"k","status":"s"}})",
         JsonReadFailure::DuplicateField},
        {R"({"asset":{"publicId":"p","name":"n","mimeType":"m","sizeBytes":1,"kind":"k"}})",
         JsonReadFailure::MissingField},
        {R"({"asset":null})", JsonReadFailure::WrongKind},
        {R"({"asset":{"publicId":"p","name":"n","mimeType":"m","sizeBytes":1,"kind":"k","status":"s"},"asset":{}})",
         JsonReadFailure::DuplicateField},
        {R"({})", JsonReadFailure::MissingField},
        {R"([["p","n","m",1,"k"]])", JsonReadFailure::WrongArity},
        {R"([["p","n","m",1,"k","s",null]])", JsonReadFailure::WrongArity},
        {R"([])", JsonReadFailure::WrongArity},
        {R"([["p","n","m",1,"k","s"],1])", JsonReadFailure::WrongArity},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failure_of(parse_connection_media_upload_response(c.body)), c.expected) << c.body;
    // These texts must not pass as a size, but the kind of failure is left open.
    for (std::string_view number : test::kNeverIntegers) {
        const std::string body = with_value(wrap, with_value(asset, number));
        EXPECT_TRUE(failure_of(parse_connection_media_upload_response(body))) << body;
    }
}

// Object and array forms may be mixed in one list, and object keys may come in another order, as
// in the third entry. The bytes are a list of numbers from 0 to 255, and an empty list is allowed.
TEST(MediaInputReading, AttachmentsArgument) {
    auto read = core::read_json<std::vector<VornDesktopMediaInput>>(
        R"([{"name":"a.txt","mimeType":"text/plain","bytes":[0,255]},["b.txt","text/plain",[104,105]],{"bytes":[],"mimeType":"x","name":"c"}])");
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 3u);
    EXPECT_EQ((*read)[0].name, "a.txt");
    EXPECT_EQ((*read)[0].bytes, (std::vector<std::uint8_t>{0, 255}));
    EXPECT_EQ((*read)[1].name, "b.txt");
    EXPECT_EQ((*read)[1].mimeType, "text/plain");
    EXPECT_EQ((*read)[1].bytes, (std::vector<std::uint8_t>{104, 105}));
    EXPECT_TRUE((*read)[2].bytes.empty());
    EXPECT_TRUE(core::read_json<std::vector<VornDesktopMediaInput>>("[]"));

    struct Case {
        std::string json;
        JsonReadFailure expected;
    };
    // The @ sits inside the brackets, so "1,2,300" becomes three entries, and the 300 alone makes
    // the whole argument fail.
    const std::string one = R"([{"name":"a","mimeType":"text/plain","bytes":[@]}])";
    // The written form of a number counts, not its value: 1.0, 1e0 and -0 are refused although
    // each equals a whole number. Unknown keys are refused by name, so "Name" gives UnknownField
    // here, not a MissingField for name. Text is not taken for bytes, and a single object does not
    // stand in for a list of one.
    const Case cases[] = {
        {with_value(one, "256"), JsonReadFailure::WrongKind},
        {with_value(one, "-1"), JsonReadFailure::WrongKind},
        {with_value(one, "-0"), JsonReadFailure::WrongKind},
        {with_value(one, "1.5"), JsonReadFailure::WrongKind},
        {with_value(one, "1.0"), JsonReadFailure::WrongKind},
        {with_value(one, "1e0"), JsonReadFailure::WrongKind},
        {with_value(one, "\"1\""), JsonReadFailure::WrongKind},
        {with_value(one, "true"), JsonReadFailure::WrongKind},
        {with_value(one, "null"), JsonReadFailure::WrongKind},
        {with_value(one, "[]"), JsonReadFailure::WrongKind},
        {with_value(one, "{}"), JsonReadFailure::WrongKind},
        {with_value(one, "1,2,300"), JsonReadFailure::WrongKind},
        {R"([{"name":"a","mimeType":"text/plain","bytes":[],"size":0}])", JsonReadFailure::UnknownField},
        {R"([{"Name":"a","mimeType":"text/plain","bytes":[]}])", JsonReadFailure::UnknownField},
        {R"([{"name":"a","bytes":[]}])", JsonReadFailure::MissingField},
        {R"([{"name":"a","name":"a","mimeType":"t","bytes":[]}])", JsonReadFailure::DuplicateField},
        {R"([{"name":"a","mimeType":"t","bytes":"aGk="}])", JsonReadFailure::WrongKind},
        {R"([["a","text/plain"]])", JsonReadFailure::WrongArity},
        {R"([["a","text/plain",[],1]])", JsonReadFailure::WrongArity},
        {R"([{"name":"a","mimeType":"t","bytes":[]},"b"])", JsonReadFailure::WrongKind},
        {R"([null])", JsonReadFailure::WrongKind},
        {R"({"name":"a","mimeType":"t","bytes":[]})", JsonReadFailure::WrongKind},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failure_of(core::read_json<std::vector<VornDesktopMediaInput>>(c.json)), c.expected) << c.json;
}
