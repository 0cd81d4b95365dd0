/*
 * Writes the chat request body and reads the answer to a media upload. The writer first estimates
 * the size from the message and the inline files, then emits the keys in a fixed order, leaving
 * out the optional ones that are not set.
 */
#include "quorvane_client/chat_wire.hpp"

#include <array>

#include "core/json_writer.hpp"

namespace tavra::quorvane {

namespace {

void write_inline_files(const std::vector<InlineFile>& files, core::JsonWriter& w) {
    w.begin_array();
    for (const InlineFile& file : files) {
        w.begin_object();
        w.key("name");
        w.string(file.name);
        w.key("mimeType");
        w.string(file.mimeType);
        w.key("bytesBase64");
        w.string(file.bytesBase64);
        w.end_object();
    }
    w.end_array();
}

// Base64 dominates the size, so names and types are not measured. The 64 bytes cover the 42 of an
// entry's braces, keys and punctuation and leave 22 for a comma, the name and the type; a longer
// name only makes the estimate low.
std::size_t inline_bytes(const std::optional<std::vector<InlineFile>>& files) {
    std::size_t size = 0;
    if (files) {
        for (const InlineFile& file : *files) size += file.bytesBase64.size() + 64;
    }
    return size;
}

}  // namespace

std::string write_chat_request(const ChatRequest& r) {
    core::JsonWriter w;
    // Inline files run to megabytes of base64; growing the buffer by doubling would copy them repeatedly.
    w.buffer().reserve(256 + r.content.size() + inline_bytes(r.inlineDocuments) + inline_bytes(r.inlineImages));
    w.begin_object();
    w.key("content");
    w.string(r.content);
    w.key("clientMessageId");
    w.string(r.clientMessageId);
    // Presence decides, not content: a list that is set but empty is still written, as is a
    // handoff id of zero.
    if (r.attachmentIds) {
        w.key("attachmentIds");
        core::write_text_list(*r.attachmentIds, w);
    }
    if (r.inlineDocuments) {
        w.key("inlineDocuments");
        write_inline_files(*r.inlineDocuments, w);
    }
    if (r.inlineImages) {
        w.key("inlineImages");
        write_inline_files(*r.inlineImages, w);
    }
    if (r.continuityHandoffId) {
        w.key("continuityHandoffId");
        w.number(*r.continuityHandoffId);
    }
    if (r.startNewTask) {
        w.key("startNewTask");
        w.boolean(true);
    }
    w.end_object();
    return std::move(w).take();
}

Result<connection::MediaUploadResponse, core::JsonReadFailure> parse_connection_media_upload_response(
    std::string_view body) {
    return core::read_json<connection::MediaUploadResponse>(body);
}

}  // namespace tavra::quorvane
