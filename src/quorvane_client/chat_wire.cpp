#include "quorvane_client/chat_wire.hpp"

#include <sodium.h>

#include <array>
#include <cstdlib>

#include "core/json_writer.hpp"
#include "core/wipe.hpp"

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

std::string new_client_message_id() {
    // Without a working random source an id could repeat, and the service would take a new message for
    // an old one; there is no sound way on.
    if (sodium_init() < 0) std::abort();
    std::array<std::uint8_t, 16> bytes;
    randombytes_buf(bytes.data(), bytes.size());
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);

    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    id.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) id.push_back('-');
        id.push_back(kHex[bytes[i] >> 4]);
        id.push_back(kHex[bytes[i] & 0x0F]);
    }
    core::wipe(bytes);
    return id;
}

Result<connection::MediaUploadResponse, core::JsonReadFailure> parse_connection_media_upload_response(
    std::string_view body) {
    return core::read_json<connection::MediaUploadResponse>(body);
}

std::string write_chat_reply(std::string reply) {
    core::JsonWriter w;
    w.buffer().reserve(reply.size() + 16);
    w.begin_object();
    w.key("content");
    w.string(reply);
    w.end_object();
    return std::move(w).take();
}

}  // namespace tavra::quorvane
