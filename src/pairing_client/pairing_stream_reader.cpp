/*
 * Reads a complete chat answer in three steps: the body is split into lines and each data line
 * parsed into an event, the order of the events is checked, and the chunk texts are joined. The
 * last function runs the steps in that order and stops at the first failure, so no text is
 * returned from a sequence that did not pass.
 */
#include "pairing_client/pairing_stream_reader.hpp"

#include "connection_shared/chat_message.hpp"
#include "core/text.hpp"

namespace tavra::pairing {

namespace {

constexpr std::string_view kDataField = "data: ";

bool is_status(const VornDesktopChatStreamEvent& event, StreamPhase phase) noexcept {
    const auto* status = std::get_if<PairingStatusEvent>(&event);
    return status && status->phase == phase;
}

// The limit counts code points, so a four-byte emoji counts as one character; the size in bytes is
// bounded separately, by the payload and reply limits.
bool is_chunk_within_limits(const PairingChunkEvent& chunk) noexcept {
    if (chunk.content.empty()) return false;
    return core::utf8_code_point_count(chunk.content) <= kPairingChunkCharacterLimit;
}

}  // namespace

Result<std::vector<VornDesktopChatStreamEvent>, ProtocolErrorCode> parse_pairing_event_stream(std::string_view body) {
    if (!core::is_valid_utf8(body)) return ProtocolErrorCode::InvalidData;
    std::vector<VornDesktopChatStreamEvent> events;
    while (!body.empty()) {
        const std::size_t lf = body.find('\n');
        std::string_view line = body.substr(0, lf);
        body.remove_prefix(lf == std::string_view::npos ? body.size() : lf + 1);
        // Up to two carriage returns go before a line feed, one at the end of the body.
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        // Blank lines are skipped wherever they stand and do not delimit events: two adjacent data
        // lines are two events, not one joined payload.
        if (line.empty()) continue;

        if (line.size() <= kDataField.size() || !line.starts_with(kDataField)) return ProtocolErrorCode::InvalidData;
        const std::string_view payload = line.substr(kDataField.size());
        if (payload.size() > kPairingPayloadLimit) return ProtocolErrorCode::InvalidData;
        // Tested before the push, so the 64th event is kept and the next data line fails without
        // being parsed.
        if (events.size() == kPairingEventLimit) return ProtocolErrorCode::InvalidData;
        auto event = parse_pairing_stream_event(payload);
        if (!event) return ProtocolErrorCode::InvalidData;
        events.push_back(std::move(event).value());
    }
    if (events.empty()) return ProtocolErrorCode::InvalidData;
    return events;
}

Result<void, ProtocolErrorCode> validate_pairing_stream_events(std::span<const VornDesktopChatStreamEvent> events,
                                                               std::string_view client_message_id) {
    constexpr auto kInvalid = ProtocolErrorCode::InvalidData;
    if (!connection::is_client_message_id(client_message_id)) return kInvalid;
    // The size test must come first, as it makes the indexes 0 to 2 valid below. A reply needs
    // four events; three are enough only for a refusal.
    if (events.size() < 3 || !is_status(events[0], StreamPhase::Accepted) ||
        !is_status(events[1], StreamPhase::Thinking))
        return kInvalid;
    if (std::holds_alternative<PairingErrorEvent>(events[2])) {
        if (events.size() != 3) return kInvalid;
        return {};
    }
    std::size_t next = 2;
    while (next < events.size()) {
        const auto* chunk = std::get_if<PairingChunkEvent>(&events[next]);
        if (!chunk) break;
        if (!is_chunk_within_limits(*chunk)) return kInvalid;
        ++next;
    }
    // At least one chunk, then a done event that ends the list.
    if (next == 2 || next + 1 != events.size()) return kInvalid;
    const auto* done = std::get_if<PairingDoneEvent>(&events[next]);
    if (!done || done->clientMessageId != client_message_id) return kInvalid;
    return {};
}

Result<std::string, ProtocolErrorCode> read_pairing_chat_reply_body(std::string_view body,
                                                                    std::string_view client_message_id) {
    auto events = parse_pairing_event_stream(body);
    if (!events) return events.error();
    if (const auto valid = validate_pairing_stream_events(*events, client_message_id); !valid) return valid.error();

    std::string reply;
    for (const VornDesktopChatStreamEvent& event : *events) {
        // The validated order allows an error only straight after the two status events, so no
        // chunk text has been gathered when this returns.
        if (std::holds_alternative<PairingErrorEvent>(event)) return ProtocolErrorCode::RequestFailed;
        if (const auto* chunk = std::get_if<PairingChunkEvent>(&event)) reply.append(chunk->content);
    }
    // The sum needs its own limit: nine chunks of 16,000 ASCII characters each pass alone but join
    // to 144,000 bytes.
    if (reply.empty() || reply.size() > kPairingReplyLimit) return ProtocolErrorCode::InvalidData;
    return reply;
}

}  // namespace tavra::pairing
