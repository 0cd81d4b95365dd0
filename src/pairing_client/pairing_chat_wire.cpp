/*
 * Writes the JSON bodies of text and media chat requests, tests media types against a fixed list
 * and reads the upload answer. Both writers begin with the same helper, which leaves the object
 * open so that the media request can add its attachment ids before closing it.
 */
#include "pairing_client/pairing_chat_wire.hpp"

#include <array>

#include "core/json_writer.hpp"

namespace tavra::pairing {

namespace {

constexpr std::array<std::string_view, 12> kMediaTypes{
    "text/csv",   "image/png",  "image/gif",  "audio/mp4",  "audio/ogg",  "audio/wav",
    "image/jpeg", "image/webp", "text/plain", "audio/webm", "audio/mpeg", "application/pdf",
};

// The caller must add end_object before taking the text: content "hi" and id "a1" give
// {"content":"hi","clientMessageId":"a1" with no closing brace.
void write_message_start(const std::string& content, const std::string& id, core::JsonWriter& w) {
    w.begin_object();
    w.key("content");
    w.string(content);
    w.key("clientMessageId");
    w.string(id);
}

}  // namespace

std::string write_text_chat_request(const TextChatRequest& request) {
    core::JsonWriter w;
    write_message_start(request.content, request.clientMessageId, w);
    w.end_object();
    return std::move(w).take();
}

std::string write_media_chat_request(const MediaChatRequest& request) {
    core::JsonWriter w;
    write_message_start(request.content, request.clientMessageId, w);
    w.key("attachmentIds");
    core::write_text_list(request.attachmentIds, w);
    w.end_object();
    return std::move(w).take();
}

bool is_pairing_media_type(std::string_view media_type) noexcept {
    // The comparison is exact, so "image/png" passes while "image/PNG" and "text/plain;
    // charset=utf-8" do not.
    for (std::string_view allowed : kMediaTypes) {
        if (allowed == media_type) return true;
    }
    return false;
}

Result<connection::MediaUploadResponse, core::JsonReadFailure> parse_pairing_media_upload_response(
    std::string_view body) {
    return core::read_json<connection::MediaUploadResponse>(body);
}

}  // namespace tavra::pairing
