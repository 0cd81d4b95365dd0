#pragma once

// One event of the device pairing connection's streamed chat reply. Stricter than the authorization
// connection's events: the phase and the error code are closed word lists, and a member of any other
// name makes the event unreadable.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "core/json_reader.hpp"
#include "core/result.hpp"

namespace tavra::pairing {

enum class StreamPhase : std::uint8_t { Accepted, Thinking };

enum class StreamErrorCode : std::uint8_t { InvalidRequest, NotPaired, ScopeDenied, TemporarilyUnavailable };

struct PairingStatusEvent {
    StreamPhase phase = StreamPhase::Accepted;
    friend bool operator==(const PairingStatusEvent&, const PairingStatusEvent&) = default;
};

struct PairingChunkEvent {
    std::string content;
    friend bool operator==(const PairingChunkEvent&, const PairingChunkEvent&) = default;
};

struct PairingDoneEvent {
    std::string clientMessageId;
    friend bool operator==(const PairingDoneEvent&, const PairingDoneEvent&) = default;
};

struct PairingErrorEvent {
    StreamErrorCode code = StreamErrorCode::InvalidRequest;
    friend bool operator==(const PairingErrorEvent&, const PairingErrorEvent&) = default;
};

// Tagged by `type`: "status", "chunk", "done", "error", in this order.
using VornDesktopChatStreamEvent =
    std::variant<PairingStatusEvent, PairingChunkEvent, PairingDoneEvent, PairingErrorEvent>;

// One data payload: an object holding `type` and the variant's one member, in either order and nothing
// else, or the array [type, member]. A phase or error code is its word, or an object whose one member
// is named by the word and holds null or {}.
[[nodiscard]] Result<VornDesktopChatStreamEvent, core::JsonReadFailure> parse_pairing_stream_event(
    std::string_view payload);

}  // namespace tavra::pairing
