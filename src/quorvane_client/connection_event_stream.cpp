/*
 * Turns "data:" lines into reply text, either piece by piece or from a whole body. Both readers
 * first offer the text at a line start to read_plain_chunk_line, and send what it declines through
 * read_data_line, which checks the framing and parses the JSON. The incremental caller pushes
 * pieces until it gets a value or an error, and calls finish_event_stream only if the body ends
 * before that. The decoder carries the partial line, the reply and the byte count between those
 * calls, so it serves one reply only.
 */
#include "quorvane_client/connection_event_stream.hpp"

#include <cstring>

#include "core/text.hpp"
#include "quorvane_client/plain_chunk_line.hpp"
#include "quorvane_client/stream_event.hpp"

namespace tavra::quorvane {

namespace {

constexpr std::string_view kDataField = "data:";

bool is_skipped_line(std::string_view line) noexcept { return line.empty() || line.front() == ':'; }

// A line that is neither empty nor a comment must be a data line whose payload reads as one event.
Result<StreamEventView, ProtocolErrorCode> read_data_line(core::JsonTape& tape, std::string_view line) {
    // At least one byte must follow the field name, which is what makes the `payload.front()`
    // below valid. A bare `data:` is five bytes and is refused here.
    if (line.size() < kDataField.size() + 1 || !line.starts_with(kDataField)) return ProtocolErrorCode::InvalidData;
    std::string_view payload = line.substr(kDataField.size());
    // One space at most is dropped, so `data:{}` and `data: {}` give the same payload. A line of
    // `data: ` alone becomes empty here and is refused by the next check.
    if (payload.front() == ' ') payload.remove_prefix(1);
    if (payload.empty() || payload.size() > kEventStreamLimit) return ProtocolErrorCode::InvalidData;
    auto event = read_stream_event(tape, payload);
    if (!event) return ProtocolErrorCode::InvalidData;
    // The text of a chunk must hold 1 to 131,072 bytes. The check is limited to chunks because
    // other events use `text` differently: a done event carries the message id there.
    if (event->type == StreamEventType::Chunk && (event->text.empty() || event->text.size() > kEventStreamLimit))
        return ProtocolErrorCode::InvalidData;
    return *event;
}

// A line taken from the incremental reader's input: it must be UTF-8, and a finished reply must not
// be empty.
Result<LineOutcome, ProtocolErrorCode> take_line(EventStreamDecoder& d, std::string_view line) {
    // The check runs on whole lines, not on received pieces, so a multi-byte character split
    // between two pieces has been joined in the line buffer before it is judged.
    if (!core::is_valid_utf8(line)) return ProtocolErrorCode::InvalidData;
    auto outcome = handle_event_stream_line(d, line);
    if (outcome && *outcome == LineOutcome::Finished && d.reply_text.empty()) return ProtocolErrorCode::InvalidData;
    return outcome;
}

// Moves the reply out, so the decoder has no usable text afterwards and must not be fed again.
Result<std::optional<std::string>, ProtocolErrorCode> reply_of(EventStreamDecoder& d) {
    return std::optional<std::string>(std::move(d.reply_text));
}

std::size_t find_line_feed(std::string_view bytes) noexcept {
    const void* lf = std::memchr(bytes.data(), '\n', bytes.size());
    return lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - bytes.data()) : std::string_view::npos;
}

}  // namespace

Result<LineOutcome, ProtocolErrorCode> handle_event_stream_line(EventStreamDecoder& d, std::string_view line) {
    // Only one carriage return is removed, unlike in the whole-body reader. A line of `\r\r`
    // before its line feed leaves `\r`, which is neither empty nor a comment and fails as
    // InvalidData, whereas the other reader skips it as empty.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (is_skipped_line(line)) return LineOutcome::Continue;
    auto event = read_data_line(d.tape, line);
    if (!event) return event.error();
    switch (event->type) {
        case StreamEventType::Status: return LineOutcome::Continue;
        case StreamEventType::Chunk:
            d.reply_text.append(event->text);
            // Each chunk was bounded on its own; this bounds their sum.
            if (d.reply_text.size() > kEventStreamLimit) return ProtocolErrorCode::InvalidData;
            return LineOutcome::Continue;
        case StreamEventType::Done:
            if (event->text != d.expected_id) return ProtocolErrorCode::RequestFailed;
            d.done = true;
            return LineOutcome::Finished;
        // Leaves the switch for the shared RequestFailed below.
        case StreamEventType::Error: break;
    }
    return ProtocolErrorCode::RequestFailed;
}

Result<std::optional<std::string>, ProtocolErrorCode> push_event_stream_bytes(EventStreamDecoder& d,
                                                                              std::string_view piece) {
    // Counts raw bytes, so comments, field names and line feeds use up the limit too. A body of
    // exactly 131,072 bytes passes and one more byte fails, before any of that piece is parsed.
    d.bytes_received += piece.size();
    if (d.bytes_received > kEventStreamLimit) return ProtocolErrorCode::InvalidData;

    // Complete lines are handled straight from the piece; only a partial line is kept between pushes.
    if (!d.line_buffer.empty()) {
        // An earlier push ended inside a line. If `data: {"ty` is buffered, this piece must supply
        // the rest up to its first line feed; with no line feed in it, the whole piece joins the
        // buffer and the wait goes on.
        const std::size_t lf = find_line_feed(piece);
        if (lf == std::string_view::npos) {
            d.line_buffer.append(piece);
            return std::optional<std::string>();
        }
        d.line_buffer.append(piece.substr(0, lf));
        piece.remove_prefix(lf + 1);
        auto outcome = take_line(d, d.line_buffer);
        // The line passed to take_line is a view of this buffer, so it can be cleared only after
        // that call. Clearing before the outcome is examined leaves no old line behind on any
        // path.
        d.line_buffer.clear();
        if (!outcome) return outcome.error();
        if (*outcome == LineOutcome::Finished) return reply_of(d);
    }
    for (;;) {
        // `piece` stands at a line start here, since a buffered line has been completed above. A
        // nonzero length is the number of bytes used up, with the text already appended to the
        // reply; zero hands the line to the general path.
        if (const std::size_t length = read_plain_chunk_line(piece, d.reply_text)) {
            if (d.reply_text.size() > kEventStreamLimit) return ProtocolErrorCode::InvalidData;
            piece.remove_prefix(length);
            continue;
        }
        const std::size_t lf = find_line_feed(piece);
        if (lf == std::string_view::npos) {
            // The rest is an unfinished line, or nothing when the piece ended on a line feed. An
            // empty buffer tells the next push that it begins at a line start.
            d.line_buffer.assign(piece);
            return std::optional<std::string>();
        }
        auto outcome = take_line(d, piece.substr(0, lf));
        if (!outcome) return outcome.error();
        if (*outcome == LineOutcome::Finished) return reply_of(d);
        piece.remove_prefix(lf + 1);
    }
}

Result<std::string, ProtocolErrorCode> finish_event_stream(EventStreamDecoder& d) {
    if (!d.line_buffer.empty()) {
        // The outcome's value needs no test here: a done event in this last line has set `d.done`,
        // which is read below.
        auto outcome = take_line(d, d.line_buffer);
        d.line_buffer.clear();
        if (!outcome) return outcome.error();
    }
    // A body that stops before its done event is refused even if chunks arrived, so a cut-off
    // reply is never passed on as complete.
    if (!d.done || d.reply_text.empty()) return ProtocolErrorCode::InvalidData;
    return std::move(d.reply_text);
}

Result<std::string, ProtocolErrorCode> parse_connection_event_stream(std::string_view body,
                                                                     std::string_view expected_id) {
    if (!core::is_valid_utf8(body)) return ProtocolErrorCode::InvalidData;
    core::JsonTape tape;
    std::string reply;
    // A reply over the limit is refused only at the end, since a later error event still decides the
    // outcome; meanwhile it is not kept.
    bool too_long = false;
    // `too_long` is never reset, so chunks collected after the clearing cannot pass as the whole
    // reply. Clearing keeps the memory bounded while the remaining lines are still examined.
    const auto bound_reply = [&] {
        if (reply.size() > kEventStreamLimit) {
            too_long = true;
            reply.clear();
        }
    };
    bool done = false;
    while (!body.empty()) {
        if (const std::size_t length = read_plain_chunk_line(body, reply)) {
            bound_reply();
            body.remove_prefix(length);
            continue;
        }
        const std::size_t lf = find_line_feed(body);
        std::string_view line = body.substr(0, lf);
        // Without a line feed this is the last line, and emptying the body ends the loop.
        body.remove_prefix(lf == std::string_view::npos ? body.size() : lf + 1);
        // Up to two carriage returns go before a line feed, one at the end of the body.
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        if (is_skipped_line(line)) continue;

        auto event = read_data_line(tape, line);
        if (!event) return event.error();
        switch (event->type) {
            case StreamEventType::Status: break;
            case StreamEventType::Chunk:
                reply.append(event->text);
                bound_reply();
                break;
            case StreamEventType::Done:
                if (event->text != expected_id) return ProtocolErrorCode::RequestFailed;
                done = true;
                break;
            case StreamEventType::Error: return ProtocolErrorCode::RequestFailed;
        }
    }
    // Reached only when no line was malformed and no error or foreign done event was met, so those
    // outcomes take precedence over an overlong or missing reply.
    if (!done || too_long || reply.empty()) return ProtocolErrorCode::InvalidData;
    return reply;
}

}  // namespace tavra::quorvane
