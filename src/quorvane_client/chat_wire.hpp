#pragma once

// The authorization connection's chat request body and its upload answer reader.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "connection_shared/media_rules.hpp"
#include "core/json_reader.hpp"
#include "core/result.hpp"

namespace tavra::quorvane {

struct InlineFile {
    std::string name;
    std::string mimeType;
    std::string bytesBase64;  // standard alphabet, padded
};

struct ChatRequest {
    std::string content;
    std::string clientMessageId;
    std::optional<std::vector<std::string>> attachmentIds{};
    std::optional<std::vector<InlineFile>> inlineDocuments{};
    std::optional<std::vector<InlineFile>> inlineImages{};
    std::optional<std::int64_t> continuityHandoffId{};
    bool startNewTask = false;
};

// Unlike every other body, absent optional keys are left out rather than written as null, and
// `startNewTask` appears only when true: that is the shape the chat endpoint takes.
[[nodiscard]] std::string write_chat_request(const ChatRequest& request);

// The upload answer of this connection's media endpoint.
[[nodiscard]] Result<connection::MediaUploadResponse, core::JsonReadFailure> parse_connection_media_upload_response(
    std::string_view body);

}  // namespace tavra::quorvane
