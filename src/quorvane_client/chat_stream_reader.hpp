#pragma once

// Sends one chat request of the authorization connection and reads its streamed answer as it arrives.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/http_client.hpp"
#include "core/protocol_error.hpp"
#include "core/result.hpp"
#include "quorvane_client/connection_event_stream.hpp"

namespace tavra::quorvane {

// How far the exchange got: the callers ask the completion lookup only for a body that broke off or
// was malformed, never for a request that may not have reached the service or that it refused.
enum class ChatExchangeStage : std::uint8_t {
    NotAnswered,    // nothing was sent, or no answer head arrived (StreamTransport)
    StatusRefused,  // the status lay outside 200..299; the body was not read (RequestFailed)
    Body,           // the body was read under the event-stream rules (InvalidData, StreamTransport, RequestFailed)
};

struct ChatStreamFailure {
    ChatExchangeStage stage;
    ProtocolErrorCode code;
};

// One exchange in progress, fed by the HTTP layer's callbacks.
struct ChatStreamRead {
    explicit ChatStreamRead(std::string_view expected_id) : decoder(expected_id) {}

    EventStreamDecoder decoder;
    bool answered = false;
    bool status_refused = false;
    std::optional<Result<std::string, ProtocolErrorCode>> result;  // set once the reply or a failure is known
};

// The answer head: false (stop) for a status outside 200..299.
[[nodiscard]] bool accept_chat_stream_head(ChatStreamRead& read, long status) noexcept;
// One piece of the body: false (stop) once the reply or a failure is known.
[[nodiscard]] bool receive_chat_stream_piece(ChatStreamRead& read, std::string_view piece) noexcept;
// How the transfer ended, turned into the reply or a failure.
[[nodiscard]] Result<std::string, ChatStreamFailure> conclude_chat_stream(ChatStreamRead& read,
                                                                          core::HttpStreamOutcome outcome);

// Sends `request` once and reads the answer until the done event for `expected_id`; the rest of the
// body is not waited for. The request's own time-out bounds the whole read.
[[nodiscard]] Result<std::string, ChatStreamFailure> read_connection_event_stream(const core::HttpClient& client,
                                                                                  const core::HttpRequest& request,
                                                                                  std::string_view expected_id);

}  // namespace tavra::quorvane
