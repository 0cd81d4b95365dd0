/*
 * Runs the same event-stream bodies through an incremental decoder and a whole-body parser, and
 * pins where the two agree and where they differ. A decoder is bound to one request id and takes
 * pieces until a push yields a reply or an error; finish_event_stream is called only if none did.
 * Both kinds of result are folded into Outcome so they compare directly. One case table serves the
 * basic comparison and the piece-boundary tests, and the remaining tests pin the size limit for
 * reply text, payload and received bytes.
 */
#include <gtest/gtest.h>

#include <random>
#include <variant>

#include "quorvane_client/connection_event_stream.hpp"

using namespace tavra;
using namespace tavra::quorvane;
using namespace std::string_literals;

namespace {

// The request id given to both readers; a done event counts as success only if it carries exactly
// this text.
constexpr std::string_view kId = "3f2c6a1e-9b7d-4c1a-8e2f-0a1b2c3d4e5f";
constexpr auto kInvalid = ProtocolErrorCode::InvalidData;
// Expected for a well-formed error event or for a done event with another id. An error event that
// lacks its code is malformed and gives kInvalid instead.
constexpr auto kRejected = ProtocolErrorCode::RequestFailed;

using Outcome = std::variant<std::string, ProtocolErrorCode>;

// Takes the result by value so that the reply text can be moved out of it.
template <class T>
Outcome outcome_of(Result<T, ProtocolErrorCode> result) {
    if (!result) return result.error();
    return std::string(std::move(result).value());
}

// Feeds `body` to a fresh decoder in pieces cut at `cuts` (ascending offsets), then ends it.
Outcome incremental_with_cuts(std::string_view body, const std::vector<std::size_t>& cuts) {
    EventStreamDecoder decoder(kId);
    std::size_t from = 0;
    // Runs one round more than there are cuts, the last piece reaching to the end of the body. Ten
    // bytes with cuts {4, 8} give 0-4, 4-8 and 8-10. Two equal cuts give an empty piece.
    for (std::size_t i = 0; i <= cuts.size(); ++i) {
        const std::size_t to = i < cuts.size() ? cuts[i] : body.size();
        auto pushed = push_event_stream_bytes(decoder, body.substr(from, to - from));
        if (!pushed) return pushed.error();
        // A successful push holds an optional reply: empty means more bytes are needed, a value
        // means the done event was reached. Returning here leaves the later pieces unread.
        if (*pushed) return std::move(**pushed);
        from = to;
    }
    // Ending the stream lets a last line without a line feed take effect; a stream that still has
    // no done event becomes kInvalid.
    return outcome_of(finish_event_stream(decoder));
}

// piece_size must be above zero or the loop would not advance. A size at or beyond the body length
// makes no cuts, so the body goes in as one piece.
Outcome incremental(std::string_view body, std::size_t piece_size) {
    std::vector<std::size_t> cuts;
    for (std::size_t at = piece_size; at < body.size(); at += piece_size) cuts.push_back(at);
    return incremental_with_cuts(body, cuts);
}

Outcome whole(std::string_view body) { return outcome_of(parse_connection_event_stream(body, kId)); }

// Inserts the content unescaped, so cases can pass JSON escapes or broken UTF-8 straight into the
// line.
std::string chunk(std::string_view content) {
    return R"(data: {"type":"chunk","content":")" + std::string(content) + "\"}\n";
}
// Ends in a line feed, which several tests cut off to get the bare line.
const std::string kDone = R"(data: {"type":"done","clientMessageId":")" + std::string(kId) + "\"}\n";

// Keeps a separate expectation for each reader, because they differ on a line of two carriage
// returns and on what follows the done event.
struct StreamCase {
    const char* what;
    std::string body;
    Outcome incremental;
    Outcome whole;
};

std::vector<StreamCase> stream_cases() {
    // Many refusal cases put one bad line in front of this valid stream. A reader that merely
    // skipped the bad line would return "Hello" and fail the case.
    const std::string hello = chunk("Hel") + chunk("lo") + kDone;
    return {
        {"two chunks and the done event", hello, "Hello"s, "Hello"s},
        {"status events, comments and blank lines",
         ": keep-alive\n\n"s +
             R"(data: {"type":"status","phase":"thinking"})"
             "\n"
             ":\n" +
             hello,
         "Hello"s, "Hello"s},
        {"no blank after data:",
         R"(data:{"type":"chunk","content":"a"})"
         "\n" +
             kDone,
         "a"s, "a"s},
        {"two blanks after data:",
         R"(data:  {"type":"chunk","content":"a"})"
         "\n" +
             kDone,
         "a"s, "a"s},
        {"CRLF line ends", chunk("a").insert(chunk("a").size() - 1, "\r") + kDone.substr(0, kDone.size() - 1) + "\r\n",
         "a"s, "a"s},
        {"a line of two carriage returns", chunk("a") + "\r\r\n" + kDone, kInvalid, "a"s},
        {"two carriage returns closing a data line", chunk("a").insert(chunk("a").size() - 1, "\r\r") + kDone, "a"s,
         "a"s},
        {"done without a final line feed", chunk("a") + kDone.substr(0, kDone.size() - 1), "a"s, "a"s},
        {"done without final line feed, with CR", chunk("a") + kDone.substr(0, kDone.size() - 1) + "\r", "a"s, "a"s},
        {"characters of two, three and four bytes", chunk("ação ✓ 😀") + chunk("é") + kDone, "ação ✓ 😀é"s, "ação ✓ 😀é"s},
        {"escaped content", chunk(R"(\"q\"\n\u00e9)") + kDone, "\"q\"\né"s, "\"q\"\né"s},
        {"status with an empty phase",
         R"(data: {"type":"status","phase":""})"
         "\n" +
             chunk("a") + kDone,
         "a"s, "a"s},
        {"members reordered, array form",
         R"(data: {"content":"a","type":"chunk","x":[1]})"
         "\n"
         R"(data: ["chunk","b"])"
         "\n" +
             kDone,
         "ab"s, "ab"s},

        {"data: alone", "data:\n" + hello, kInvalid, kInvalid},
        {"data: and one blank alone", "data: \n" + hello, kInvalid, kInvalid},
        {"another event-stream field", "event: message\n" + hello, kInvalid, kInvalid},
        {"retry field", "retry: 10\n" + hello, kInvalid, kInvalid},
        {"capital in data:",
         R"(Data: {"type":"chunk","content":"a"})"
         "\n" +
             kDone,
         kInvalid, kInvalid},
        {"short line", "data\n" + hello, kInvalid, kInvalid},
        {"status without phase",
         R"(data: {"type":"status"})"
         "\n" +
             hello,
         kInvalid, kInvalid},
        {"unknown type",
         R"(data: {"type":"delta","content":"a"})"
         "\n" +
             hello,
         kInvalid, kInvalid},
        {"text after the event",
         R"(data: {"type":"chunk","content":"a"} x)"
         "\n" +
             kDone,
         kInvalid, kInvalid},
        {"empty chunk", chunk("") + hello, kInvalid, kInvalid},
        {"not UTF-8 in a chunk", chunk("a\xC3") + kDone, kInvalid, kInvalid},
        {"not UTF-8 in a comment", ": \xFF\n" + hello, kInvalid, kInvalid},
        {"ends without done", chunk("a") + chunk("b"), kInvalid, kInvalid},
        {"empty body", "", kInvalid, kInvalid},
        {"error event",
         chunk("a") +
             R"(data: {"type":"error","code":"boom"})"
             "\n" +
             kDone,
         kRejected, kRejected},
        {"error event without code",
         chunk("a") +
             R"(data: {"type":"error"})"
             "\n" +
             kDone,
         kInvalid, kInvalid},
        {"done for another request",
         chunk("a") + R"(data: {"type":"done","clientMessageId":"other"})"
                      "\n",
         kRejected, kRejected},
        {"done whose id differs in case",
         chunk("a") + R"(data: {"type":"done","clientMessageId":"3F2C6A1E-9b7d-4c1a-8e2f-0a1b2c3d4e5f"})"
                      "\n",
         kRejected, kRejected},

        // Past the done event the incremental reader looks at nothing more; the whole-body parser at everything.
        {"done before any chunk, chunks after", kDone + chunk("late"), kInvalid, "late"s},
        {"chunk after done", hello + chunk("!"), "Hello"s, "Hello!"s},
        {"garbage after done", hello + "garbage\n", "Hello"s, kInvalid},
        {"garbage after done on the same line feed-less tail", hello + "garbage", "Hello"s, kInvalid},
        {"not UTF-8 after done", hello + "\xFF\xFE\n", "Hello"s, kInvalid},
        {"error after done",
         hello + R"(data: {"type":"error","code":"x"})"
                 "\n",
         "Hello"s, kRejected},
        {"second done for the same request", hello + kDone, "Hello"s, "Hello"s},
        {"done for another request after done",
         hello + R"(data: {"type":"done","clientMessageId":"x"})"
                 "\n",
         "Hello"s, kRejected},
    };
}

}  // namespace

TEST(EventStream, IncrementalAndWholeBodyReadersFollowTheirLineRules) {
    for (const StreamCase& c : stream_cases()) {
        // One byte more than the body length gives a single piece, and keeps the piece size above
        // zero for the empty body.
        EXPECT_EQ(incremental(c.body, c.body.size() + 1), c.incremental) << c.what;
        EXPECT_EQ(whole(c.body), c.whole) << c.what;
    }
}

TEST(EventStream, PieceBoundariesNeverChangeTheResult) {
    for (const StreamCase& c : stream_cases()) {
        // Size 1 separates every pair of neighbouring bytes, so cuts fall inside multi-byte
        // characters, between CR and LF, and within the data: prefix.
        for (std::size_t size = 1; size <= c.body.size(); ++size) {
            ASSERT_EQ(incremental(c.body, size), c.incremental) << c.what << ", pieces of " << size;
        }
    }
    // Irregular cuts, empty pieces included.
    std::mt19937 random(20240611);
    for (const StreamCase& c : stream_cases()) {
        for (int round = 0; round < 50; ++round) {
            std::vector<std::size_t> cuts;
            // Steps run from 0 to 6, and a step of 0 repeats a cut and so makes an empty piece.
            // The first cut is at 0, so a non-empty body starts with an empty piece. The fixed
            // seed makes a failing round repeatable.
            for (std::size_t at = 0; at < c.body.size(); at += random() % 7) cuts.push_back(at);
            ASSERT_EQ(incremental_with_cuts(c.body, cuts), c.incremental) << c.what << ", round " << round;
        }
    }
}

TEST(EventStream, ReplyTextLimitLineByLine) {
    // Handing over lines directly avoids the count of received bytes. Two such chunks pushed as a
    // body would pass that limit through their framing alone, before the limit on reply text could
    // show.
    const std::string half(kEventStreamLimit / 2, 'x');
    const auto read_lines = [&](const std::vector<std::string>& contents) -> Outcome {
        EventStreamDecoder decoder(kId);
        for (const std::string& content : contents) {
            auto handled = handle_event_stream_line(decoder, R"(data: {"type":"chunk","content":")" + content + "\"}");
            if (!handled) return handled.error();
            EXPECT_EQ(*handled, LineOutcome::Continue);
        }
        // The line handler takes a line without its terminator, so the line feed of kDone is
        // removed.
        auto done = handle_event_stream_line(decoder, kDone.substr(0, kDone.size() - 1));
        if (!done) return done.error();
        EXPECT_EQ(*done, LineOutcome::Finished);
        // The finished reply is read from the decoder itself: the handler reports only Continue or
        // Finished, while reply_text gathers the chunks.
        EXPECT_TRUE(decoder.done);
        return decoder.reply_text;
    };
    EXPECT_EQ(read_lines({half, half}), Outcome(half + half));
    EXPECT_EQ(read_lines({half, half, "y"}), Outcome(kInvalid));
}

TEST(EventStream, PayloadLimit) {
    // A status event whose payload is exactly the limit, then one byte over.
    const std::string frame = R"({"type":"status","phase":""})";
    // The frame already counts the braces, keys and quotes, so padding the phase with the limit
    // minus the frame size lands exactly on the limit.
    const std::string at_limit =
        R"({"type":"status","phase":")" + std::string(kEventStreamLimit - frame.size(), 'p') + "\"}";
    ASSERT_EQ(at_limit.size(), kEventStreamLimit);
    EventStreamDecoder decoder(kId);
    // The line is six bytes longer than the limit and still passes, so the data: prefix and its
    // one blank do not count as payload.
    auto handled = handle_event_stream_line(decoder, "data: " + at_limit);
    ASSERT_TRUE(handled);
    EXPECT_EQ(*handled, LineOutcome::Continue);
    // A trailing blank is still part of the payload.
    auto over = handle_event_stream_line(decoder, "data: " + at_limit + " ");
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), kInvalid);

    // The whole body is longer than the limit here and is accepted: this parser limits each
    // payload, not the total received.
    EXPECT_EQ(whole("data: " + at_limit + "\n" + chunk("a") + kDone), Outcome("a"s));
    EXPECT_EQ(whole("data: " + at_limit + " \n" + chunk("a") + kDone), Outcome(kInvalid));
}

TEST(EventStream, IncrementalBodyLimitCountsEveryByteReceived) {
    // Pads with a comment line so that the body is `size` bytes and ends with the done event.
    const auto body_of = [](std::size_t size) {
        const std::string tail = chunk("ok") + kDone;
        // The 2 stands for the colon and the line feed of the comment line. For a size of 1000 and
        // a tail of 117 bytes, that is 1 + 881 + 1 + 117 = 1000.
        return ":" + std::string(size - tail.size() - 2, 'c') + "\n" + tail;
    };
    const std::string at_limit = body_of(kEventStreamLimit);
    ASSERT_EQ(at_limit.size(), kEventStreamLimit);
    EXPECT_EQ(incremental(at_limit, 16384), Outcome("ok"s));
    EXPECT_EQ(incremental(at_limit, at_limit.size()), Outcome("ok"s));
    const std::string over = body_of(kEventStreamLimit + 1);
    // Even when the piece that carries the done event also carries the excess.
    EXPECT_EQ(incremental(over, 16384), Outcome(kInvalid));
    EXPECT_EQ(incremental(over, over.size()), Outcome(kInvalid));
    // Bytes past the done event in its own piece count too: the limit is checked before any is read.
    EXPECT_EQ(incremental(chunk("ok") + kDone + std::string(kEventStreamLimit, 'z'), kEventStreamLimit + 100),
              Outcome(kInvalid));
}

TEST(EventStream, WholeBodyReplyLimitIsCheckedAtTheEnd) {
    const std::string half(kEventStreamLimit / 2, 'x');
    // The reply may reach the limit itself; the framing around the two halves is not counted
    // against it.
    EXPECT_EQ(whole(chunk(half) + chunk(half) + kDone), Outcome(half + half));
    EXPECT_EQ(whole(chunk(half) + chunk(half) + chunk("y") + kDone), Outcome(kInvalid));
    // Over the limit, a later error event still decides.
    EXPECT_EQ(whole(chunk(half) + chunk(half) + chunk("y") + kDone + R"(data: {"type":"error","code":"x"})"),
              Outcome(kRejected));
}
