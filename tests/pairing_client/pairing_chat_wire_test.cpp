/*
 * Checks the JSON bodies a paired chat sends, the list of media types it accepts and the reading
 * of an upload answer. The parser looks at shape alone, so the upload test hands the parsed asset
 * on to connection::validate_media_upload_asset, together with the name and type that were
 * expected.
 */
#include <gtest/gtest.h>

#include "pairing_client/pairing_chat_wire.hpp"

using namespace tavra;
using namespace tavra::pairing;

TEST(PairingChatWire, RequestBodies) {
    EXPECT_EQ(write_text_chat_request({"oi \"você\"", "id-1"}),
              R"({"content":"oi \"você\"","clientMessageId":"id-1"})");
    // Without attachments the key is still written, with an empty array; the text request has no
    // such key.
    EXPECT_EQ(write_media_chat_request({"oi", "id-1", {}}),
              R"({"content":"oi","clientMessageId":"id-1","attachmentIds":[]})");
    EXPECT_EQ(write_media_chat_request({"oi", "id-1", {"vornmed_a", "vornmed_b"}}),
              R"({"content":"oi","clientMessageId":"id-1","attachmentIds":["vornmed_a","vornmed_b"]})");
}

TEST(PairingChatWire, MediaTypes) {
    for (std::string_view ok :
         {"text/csv", "image/png", "image/gif", "audio/mp4", "audio/ogg", "audio/wav", "image/jpeg", "image/webp",
          "text/plain", "audio/webm", "audio/mpeg", "application/pdf"}) {
        EXPECT_TRUE(is_pairing_media_type(ok)) << ok;
    }
    // The element type is spelled out because literals and a string_view give no single type to
    // deduce. The last item is 15 characters and a NUL, 16 in all; without the length it would end
    // at the NUL and equal an accepted type.
    for (std::string_view bad :
         std::initializer_list<std::string_view>{"image/jpg", "IMAGE/PNG", "image/png ", "text/plain; charset=utf-8",
                                                 "", "video/mp4", std::string_view("application/pdf\0", 16)}) {
        EXPECT_FALSE(is_pairing_media_type(bad)) << bad;
    }
}

TEST(PairingChatWire, UploadAnswerReadsLikeTheOtherConnections) {
    // The unknown key x is passed over here, whereas the timeline reader refuses one.
    auto read = parse_pairing_media_upload_response(
        R"({"asset":{"publicId":"vornmed_1","name":"a.png","mimeType":"image/png","sizeBytes":3,"kind":"image","status":"ready","x":{}}})");
    ASSERT_TRUE(read);
    EXPECT_TRUE(connection::validate_media_upload_asset(read->asset, "a.png", "image/png"));
    EXPECT_TRUE(parse_pairing_media_upload_response(R"([["p","n","m",0,"k","s"]])"));
    for (
        std::string_view bad :
        {R"({"asset":{"publicId":"p","name":"n","mimeType":"m","sizeBytes":1.0,"kind":"k","status":"s"}})",
         R"({"asset":{"publicId":"p","name":"n","mimeType":"m","sizeBytes":"5","kind":"k","status":"s"}})",
         R"({"asset":{"publicId":"p","name":"n","mimeType":"m","sizeBytes":1,"kind":"k"}})",
         R"({"asset":{"publicId":"p","name":"n","mimeType":"m","sizeBytes":1,"kind":"k","status":"s"},"asset":null})"}) {
        EXPECT_FALSE(parse_pairing_media_upload_response(bad)) << bad;
    }
}
