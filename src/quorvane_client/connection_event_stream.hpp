#pragma once

// The authorization connection's streamed chat reply: "data:" lines, each carrying one JSON event,
// whose chunks make up the reply and whose done event, naming the request's client message id,
// closes it. Two readers with different line rules: an incremental one fed while the body arrives,
// and one over a body already received whole.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json_reader.hpp"
#include "core/protocol_error.hpp"
#include "core/result.hpp"

namespace tavra::quorvane {

// Bounds the body received by the incremental reader, one data line's payload, one chunk and the reply.
inline constexpr std::size_t kEventStreamLimit = 131'072;

// The state of one incremental read; created for one reply and dropped with it.
struct EventStreamDecoder {
    explicit EventStreamDecoder(std::string_view expected) : expected_id(expected) {}

    std::string line_buffer;       // at most one partial line between pushes
    std::string reply_text;        // the chunks so far, in arrival order
    std::string_view expected_id;  // the request's clientMessageId, owned by the caller
    std::uint64_t bytes_received = 0;
    bool done = false;
    core::JsonTape tape;  // reused for every payload
};

enum class LineOutcome : std::uint8_t { Continue, Finished };

// One line without its line feed. InvalidData for a malformed line, an unreadable event or a length
// out of bounds; RequestFailed for an error event or a done event naming another request.
[[nodiscard]] Result<LineOutcome, ProtocolErrorCode> handle_event_stream_line(EventStreamDecoder& decoder,
                                                                              std::string_view line);

// One received piece of the body. No value: more is needed. A value: the complete reply; nothing
// after the line that finished it is looked at. Fails as soon as the body grows over the limit.
[[nodiscard]] Result<std::optional<std::string>, ProtocolErrorCode> push_event_stream_bytes(EventStreamDecoder& decoder,
                                                                                            std::string_view piece);

// The body has ended: handles a last line without line feed, then gives the reply if it is complete.
[[nodiscard]] Result<std::string, ProtocolErrorCode> finish_event_stream(EventStreamDecoder& decoder);

// A body received whole. Every line is examined: chunks after the done event still count, and so do
// errors. The body is bytes as received; one that is not UTF-8 is invalid data, never repaired.
[[nodiscard]] Result<std::string, ProtocolErrorCode> parse_connection_event_stream(std::string_view body,
                                                                                   std::string_view expected_id);

}  // namespace tavra::quorvane
