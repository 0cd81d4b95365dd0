#pragma once

// The device pairing connection's chat answer, received whole before any of it is used: "data: " lines,
// each carrying one event, framed into a list; the list checked against the only two sequences the
// service sends (a reply, or a refusal); the reply's chunks joined. Unlike the authorization
// connection's streams there are no comment lines, no "data:" without its blank, and no partial or
// repeated reply: a sequence of any other shape is invalid data.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/protocol_error.hpp"
#include "core/result.hpp"
#include "pairing_client/pairing_stream_event.hpp"

namespace tavra::pairing {

inline constexpr std::size_t kPairingPayloadLimit = 20'480;  // bytes after "data: "
inline constexpr std::size_t kPairingEventLimit = 64;
inline constexpr std::size_t kPairingChunkCharacterLimit = 16'000;  // Unicode scalar values, not bytes
inline constexpr std::size_t kPairingReplyLimit = 131'072;          // bytes of the joined chunks

// The events of a whole body in line order. InvalidData for a body that is not UTF-8, a non-empty
// line that is not "data: " and 1 to 20480 bytes holding a readable event, a 65th event, or no event.
[[nodiscard]] Result<std::vector<VornDesktopChatStreamEvent>, ProtocolErrorCode> parse_pairing_event_stream(
    std::string_view body);

// Success only for status accepted, status thinking, then either one error event and nothing more, or
// one or more chunks of 1 to 16000 characters and a last done event naming `client_message_id`, which
// must itself have the version-4 UUID shape. Anything else is InvalidData, a foreign done event included:
// on this connection no completion lookup could make use of it.
[[nodiscard]] Result<void, ProtocolErrorCode> validate_pairing_stream_events(
    std::span<const VornDesktopChatStreamEvent> events, std::string_view client_message_id);

// A whole answer body (already bounded by the caller) turned into the reply text: InvalidData for a
// body or sequence refused above, or a reply outside 1 to 131072 bytes; RequestFailed for the refusal
// sequence, whatever its error code.
[[nodiscard]] Result<std::string, ProtocolErrorCode> read_pairing_chat_reply_body(std::string_view body,
                                                                                  std::string_view client_message_id);

}  // namespace tavra::pairing
