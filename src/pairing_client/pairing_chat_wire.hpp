#pragma once

// The device pairing connection's chat request bodies, its media types and its upload answer reader.
// The attachment rules and the uploaded-asset record are the same on both connections.

#include <string>
#include <string_view>
#include <vector>

#include "connection_shared/media_rules.hpp"
#include "core/json_reader.hpp"
#include "core/result.hpp"

namespace tavra::pairing {

struct TextChatRequest {
    std::string content;
    std::string clientMessageId;
};

struct MediaChatRequest {
    std::string content;
    std::string clientMessageId;
    std::vector<std::string> attachmentIds;
};

[[nodiscard]] std::string write_text_chat_request(const TextChatRequest& request);
// `attachmentIds` is always written, "[]" when empty.
[[nodiscard]] std::string write_media_chat_request(const MediaChatRequest& request);

// One of the twelve media types the device pairing connection uploads, byte for byte, without parameters.
[[nodiscard]] bool is_pairing_media_type(std::string_view media_type) noexcept;

[[nodiscard]] Result<connection::MediaUploadResponse, core::JsonReadFailure> parse_pairing_media_upload_response(
    std::string_view body);

}  // namespace tavra::pairing
