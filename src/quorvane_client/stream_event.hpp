#pragma once

// One event of the authorization connection's streamed chat reply, and the completion lookup answer
// that stands in for a reply that broke off.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/json_reader.hpp"
#include "core/result.hpp"

namespace tavra::quorvane {

enum class StreamEventType : std::uint8_t { Status, Chunk, Done, Error };

// The variant's one member: `phase` (Status), `content` (Chunk), `clientMessageId` (Done), `code` (Error).
struct StreamEvent {
    StreamEventType type = StreamEventType::Status;
    std::string text;
};

struct StreamEventView {
    StreamEventType type = StreamEventType::Status;
    std::string_view text;
};

// One data payload.
[[nodiscard]] Result<StreamEvent, core::JsonReadFailure> parse_stream_event(std::string_view payload);

// The same, reusing `tape` across payloads; the view points into the payload or the tape and lives as
// long as both.
[[nodiscard]] Result<StreamEventView, core::JsonReadFailure> read_stream_event(core::JsonTape& tape,
                                                                               std::string_view payload);

enum class ChatCompletionStatus : std::uint8_t { Pending, Completed, Failed, NotFound };

struct ChatCompletionResponse {
    ChatCompletionStatus status = ChatCompletionStatus::Pending;
    std::string content;  // Completed only
};

// The whole answer body of the completion lookup.
[[nodiscard]] Result<ChatCompletionResponse, core::JsonReadFailure> parse_chat_completion_response(
    std::string_view body);

}  // namespace tavra::quorvane
