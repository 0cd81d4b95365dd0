// The authorization connection's streamed chat reply. Three readings of one body must agree:
//   - the exchange's reader fed in pieces whose sizes the input chooses,
//   - the same lines handed one by one to the line handler (no fast path for plain chunk lines),
//   - the whole-body parser over the part of the body the incremental reader decided on: the line
//     that finished or failed it, and everything before.
// Where the two line rules differ on purpose (the whole-body parser drops a second carriage return,
// looks past the done event and has no body limit), the comparison is made on that decided part,
// which makes the rules coincide. No buffer may grow past the limit the decoder documents.
//
// Input: one byte n (mod 8), n piece-size bytes, then the body. In the body, 0xFF hi lo c stands for
// (hi * 256 + lo) copies of c, so that the limits are in reach of a short input, and 0xFE for the
// request's client message id, which a done event must name.
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.hpp"
#include "quorvane_client/chat_stream_reader.hpp"
#include "quorvane_client/connection_event_stream.hpp"
#include "quorvane_client/plain_chunk_line.hpp"

namespace {

using tavra::ProtocolErrorCode;
using tavra::Result;
using namespace tavra::quorvane;

constexpr std::string_view kId = "3f2c6a1e-9b7d-4c1a-8e2f-0a1b2c3d4e5f";

struct Outcome {
    bool ok = false;
    std::string reply;
    ProtocolErrorCode code = ProtocolErrorCode::InvalidData;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

Outcome failure(ProtocolErrorCode code) { return {false, {}, code}; }

template <class E>
Outcome outcome_of(Result<std::string, E> result, ProtocolErrorCode (*code_of)(const E&)) {
    if (!result) return failure(code_of(result.error()));
    return {true, std::move(result).value(), ProtocolErrorCode::InvalidData};
}

ProtocolErrorCode same_code(const ProtocolErrorCode& code) { return code; }

void check(bool holds) {
    if (!holds) std::abort();
}

// Every reply any reader gives is within the documented bounds.
void check_reply(const Outcome& outcome) {
    if (outcome.ok) check(!outcome.reply.empty() && outcome.reply.size() <= kEventStreamLimit);
}

// What the decoder holds between pushes: at most one partial line, never more than it received, and
// a reply text within the limit.
void check_decoder_bounds(const EventStreamDecoder& d) {
    check(d.bytes_received <= kEventStreamLimit);
    check(d.line_buffer.size() <= d.bytes_received);
    check(d.reply_text.size() <= d.bytes_received && d.reply_text.size() <= kEventStreamLimit);
}

std::string expand(std::string_view input) {
    std::string body;
    for (std::size_t i = 0; i < input.size(); ++i) {
        const auto byte = static_cast<unsigned char>(input[i]);
        if (byte == 0xFF && i + 3 < input.size()) {
            const std::size_t count =
                static_cast<unsigned char>(input[i + 1]) * 256u + static_cast<unsigned char>(input[i + 2]);
            // Past twice the limit every reading is decided; longer bodies only cost time.
            body.append(std::min(count, 2 * kEventStreamLimit - std::min(body.size(), 2 * kEventStreamLimit)),
                        input[i + 3]);
            i += 3;
        } else if (byte == 0xFE) {
            body += kId;
        } else {
            body.push_back(input[i]);
        }
    }
    return body;
}

// The exchange's own path: head accepted, pieces received until it stops, the body ended.
Outcome fed_in_pieces(std::string_view body, const std::vector<std::size_t>& sizes) {
    ChatStreamRead read(kId);
    check(accept_chat_stream_head(read, 200));
    std::size_t at = 0;
    for (std::size_t i = 0; at < body.size(); ++i) {
        const std::size_t size = sizes.empty() ? body.size() : sizes[i % sizes.size()];
        const std::string_view piece = body.substr(at, size);
        at += piece.size();
        if (!receive_chat_stream_piece(read, piece)) break;
        check_decoder_bounds(read.decoder);
        check(read.decoder.bytes_received == at);
    }
    return outcome_of<ChatStreamFailure>(conclude_chat_stream(read, tavra::core::HttpStreamOutcome::Ended),
                                         [](const ChatStreamFailure& f) {
                                             check(f.stage == ChatExchangeStage::Body);
                                             return f.code;
                                         });
}

// The bytes pushed at once into a fresh decoder: the result if the push gave one.
std::optional<Outcome> pushed_at_once(std::string_view bytes, EventStreamDecoder& d) {
    auto pushed = push_event_stream_bytes(d, bytes);
    if (!pushed) return failure(pushed.error());
    if (*pushed) return Outcome{true, std::move(**pushed), ProtocolErrorCode::InvalidData};
    check_decoder_bounds(d);
    return std::nullopt;
}

Outcome incremental_at_once(std::string_view body) {
    EventStreamDecoder d(kId);
    if (auto decided = pushed_at_once(body, d)) return *decided;
    return outcome_of<ProtocolErrorCode>(finish_event_stream(d), same_code);
}

// The incremental rules line by line through the general path only.
Outcome line_by_line(std::string_view body) {
    EventStreamDecoder d(kId);
    while (!body.empty()) {
        const std::size_t lf = body.find('\n');
        const std::string_view line = body.substr(0, lf);
        body.remove_prefix(lf == std::string_view::npos ? body.size() : lf + 1);
        if (!tavra::core::is_valid_utf8(line)) return failure(ProtocolErrorCode::InvalidData);
        auto handled = handle_event_stream_line(d, line);
        if (!handled) return failure(handled.error());
        if (*handled == LineOutcome::Finished) {
            if (d.reply_text.empty()) return failure(ProtocolErrorCode::InvalidData);
            return {true, d.reply_text, ProtocolErrorCode::InvalidData};
        }
    }
    if (!d.done || d.reply_text.empty()) return failure(ProtocolErrorCode::InvalidData);
    return {true, d.reply_text, ProtocolErrorCode::InvalidData};
}

// The shortest part of `body` that ends a line and on which a push alone decides; the whole body
// when only its end decides. Deciding is monotonic in the prefix, so a binary search over the line
// ends finds it.
std::string_view decided_part(std::string_view body) {
    std::vector<std::size_t> ends;
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '\n') ends.push_back(i + 1);
    }
    std::size_t low = 0;
    std::size_t high = ends.size();
    while (low < high) {
        const std::size_t mid = (low + high) / 2;
        EventStreamDecoder d(kId);
        if (pushed_at_once(body.substr(0, ends[mid]), d)) {
            high = mid;
        } else {
            low = mid + 1;
        }
    }
    return low < ends.size() ? body.substr(0, ends[low]) : body;
}

// A plain chunk line read by the fast path reads the same through the general path.
void check_plain_chunk_line(std::string_view bytes) {
    std::string fast = "x";
    const std::size_t length = read_plain_chunk_line(bytes, fast);
    if (length == 0) {
        check(fast == "x");
        return;
    }
    check(length <= bytes.size() && bytes[length - 1] == '\n');
    const std::string_view line = bytes.substr(0, length - 1);
    check(tavra::core::is_valid_utf8(line));
    EventStreamDecoder d(kId);
    d.reply_text = "x";
    auto handled = handle_event_stream_line(d, line);
    check(handled && *handled == LineOutcome::Continue && d.reply_text == fast);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t count = std::min<std::size_t>(static_cast<unsigned char>(input[0]) % 8, size - 1);
    std::vector<std::size_t> sizes;
    for (std::size_t i = 1; i <= count; ++i) {
        const std::size_t b = static_cast<unsigned char>(input[i]);
        sizes.push_back(b * b / 4);
    }
    if (std::all_of(sizes.begin(), sizes.end(), [](std::size_t s) { return s == 0; })) sizes.clear();
    const std::string body = expand(input.substr(1 + count));

    check_plain_chunk_line(body);

    const Outcome pieces = fed_in_pieces(body, sizes);
    check_reply(pieces);

    // The part the reader could decide on before the body limit cut it off.
    const std::string_view whole_body = body;
    std::string_view readable = whole_body;
    if (body.size() > kEventStreamLimit) {
        std::size_t before = 0;
        for (std::size_t i = 0; !sizes.empty(); ++i) {
            if (before + sizes[i % sizes.size()] > kEventStreamLimit) break;
            before += sizes[i % sizes.size()];
        }
        EventStreamDecoder d(kId);
        const auto decided = pushed_at_once(body.substr(0, before), d);
        check(pieces == decided.value_or(failure(ProtocolErrorCode::InvalidData)));
        if (!decided) return 0;
        readable = whole_body.substr(0, before);
    } else {
        check(pieces == incremental_at_once(body));
    }

    const Outcome incremental = incremental_at_once(readable);
    check(incremental == line_by_line(readable));

    const std::string_view decided = decided_part(readable);
    std::string_view last_line = decided.substr(0, decided.size() - (decided.ends_with('\n') ? 1 : 0));
    last_line = last_line.substr(last_line.rfind('\n') == std::string_view::npos ? 0 : last_line.rfind('\n') + 1);
    // The one place the rules differ within a decided part: a payload at the limit followed by two
    // carriage returns, one of which only the whole-body parser drops.
    if (last_line.ends_with("\r\r") && last_line.size() > kEventStreamLimit) return 0;
    const Outcome whole = outcome_of<ProtocolErrorCode>(parse_connection_event_stream(decided, kId), same_code);
    check_reply(whole);
    check(whole == incremental);
    return 0;
}
