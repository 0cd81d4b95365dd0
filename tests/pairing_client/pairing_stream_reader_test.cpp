/*
 * Builds pairing reply bodies line by line and checks what the stream reader makes of them: either
 * the joined chunk text or one error code. Small helpers compose the "data: " lines, tables pair a
 * body with its expected outcome, and one loop feeds the bodies through the reader. The tests move
 * from the line framing and encoding to the event sequence, the size limits and the shape of the
 * request id. Two tests also call the event parser directly, which shows what it lets through for
 * the sequence check to refuse.
 */
#include <gtest/gtest.h>

#include <variant>

#include "pairing_client/pairing_stream_reader.hpp"

using namespace tavra;
using namespace tavra::pairing;
using namespace std::string_literals;

namespace {

constexpr std::string_view kId = "3f2c6a1e-9b7d-4c1a-8e2f-0a1b2c3d4e5f";
// kInvalid stands for a body that breaks the format or the sequence, kRefused for a well-formed
// refusal. Both come without text, so the tests have to keep them apart by code.
constexpr auto kInvalid = ProtocolErrorCode::InvalidData;
constexpr auto kRefused = ProtocolErrorCode::RequestFailed;

using Outcome = std::variant<std::string, ProtocolErrorCode>;

// Folds the result into one comparable value: the error code on failure, otherwise the text. The
// id defaults to the one done() also uses, so a case names an id only when a mismatch or a bad
// shape is its point.
Outcome read(std::string_view body, std::string_view id = kId) {
    auto reply = read_pairing_chat_reply_body(body, id);
    if (!reply) return reply.error();
    return std::move(reply).value();
}

// The prefix is six bytes long, and the framing cases rely on it: chunk("a").substr(6) is the bare
// payload with its line feed, ready to go behind a different prefix.
std::string line(std::string_view payload) { return "data: " + std::string(payload) + "\n"; }
const std::string kAccepted = line(R"({"type":"status","phase":"accepted"})");
const std::string kThinking = line(R"({"type":"status","phase":"thinking"})");
// Joined from the two constants above at start-up, so these definitions have to keep their order.
const std::string kOpening = kAccepted + kThinking;
// The content goes into the JSON text unescaped. A caller writes escapes itself, as in R"(\n)"; a
// real line feed or a bare quote would break the event.
std::string chunk(std::string_view content) {
    return line(R"({"type":"chunk","content":")" + std::string(content) + "\"}");
}
std::string done(std::string_view id = kId) {
    return line(R"({"type":"done","clientMessageId":")" + std::string(id) + "\"}");
}
std::string error(std::string_view code) { return line(R"({"type":"error","code":")" + std::string(code) + "\"}"); }

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    // The search resumes behind the inserted text. Otherwise replacing "\n" by "\r\n" would find
    // the same line feed again and loop forever.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// `count` characters, the first `two_byte` of them "é" and the rest "a".
std::string characters(std::size_t count, std::size_t two_byte = 0) {
    std::string text;
    for (std::size_t i = 0; i < two_byte; ++i) text += "é";
    // In UTF-8 the result is count + two_byte bytes long: characters(16'000, 4'000) has 20000.
    // two_byte must not exceed count, or the unsigned subtraction wraps round.
    return text + std::string(count - two_byte, 'a');
}

// The expected outcome is a text for a valid reply and a code for the rest. The label is what a
// failure prints, since it says more than a long body would.
struct Case {
    const char* what;
    std::string body;
    Outcome expected;
};

// EXPECT lets the loop go on after a mismatch, so one run reports all failing cases. The request
// id is kId throughout; a test that varies it has to call read() itself.
void expect_all(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(read(c.body), c.expected) << c.what;
}

}  // namespace

// A line ends in a line feed with at most two carriage returns before it; the last line may lack
// the line feed and then ends in at most one carriage return. Blank lines are skipped. A comment
// or another field makes the whole body invalid, where a general event-stream reader would ignore
// it.
TEST(PairingStreamReader, LineFraming) {
    // The outer blanks show that chunks are joined untrimmed: " Hel" and "lo " give " Hello ".
    const std::string reply = kOpening + chunk(" Hel") + chunk("lo ") + done();
    // Most of the invalid bodies are a good reply with one framing detail changed, so the verdict
    // can be put down to that detail.
    expect_all({
        {"two chunks joined, their blanks kept", reply, " Hello "s},
        {"CRLF endings and blank lines", replace_all("\n" + reply + "\n", "\n", "\r\n"), " Hello "s},
        {"two carriage returns before each line feed", replace_all(reply, "\n", "\r\r\n"), " Hello "s},
        {"blank lines of one and two carriage returns", "\r\n" + kOpening + "\r\r\n\n" + chunk("a") + done(), "a"s},
        {"last line without a line feed", reply.substr(0, reply.size() - 1), " Hello "s},
        {"last line ending in one carriage return", reply.substr(0, reply.size() - 1) + "\r", " Hello "s},
        {"further blanks belong to the payload", kOpening + "data:   " + chunk("a").substr(6) + done(), "a"s},
        {"escapes resolved", kOpening + chunk(R"(\u00e9\n\"\\)") + done(), "é\n\"\\"s},
        {"characters of two, three and four bytes", kOpening + chunk("ação ✓ 😀") + done(), "ação ✓ 😀"s},

        {"empty body", "", kInvalid},
        {"blank lines only", "\n\r\n\r\r\n\n", kInvalid},
        {"a blank line of three carriage returns", kOpening + "\r\r\r\n" + chunk("a") + done(), kInvalid},
        {"a last line of two carriage returns", reply + "\r\r", kInvalid},
        {"a lone carriage return is no line break", replace_all(reply, "\n", "\r"), kInvalid},
        {"comment line", ": keep-alive\n" + reply, kInvalid},
        {"colon alone", ":\n" + reply, kInvalid},
        {"data: without the blank", kOpening + "data:" + chunk("a").substr(6) + done(), kInvalid},
        {"data: with a tab", kOpening + "data:\t" + chunk("a").substr(6) + done(), kInvalid},
        {"data: and one blank alone", kOpening + "data: \n" + chunk("a") + done(), kInvalid},
        {"data: and two blanks alone", kOpening + "data:  \n" + chunk("a") + done(), kInvalid},
        {"data: alone", kOpening + "data:\n" + chunk("a") + done(), kInvalid},
        {"capital in the field name", "Data: " + kAccepted.substr(6) + kThinking + chunk("a") + done(), kInvalid},
        {"another field", "event: message\n" + reply, kInvalid},
        {"an id field", reply + "id: 7\n", kInvalid},
        {"an event with an unknown member", kOpening + line(R"({"type":"chunk","content":"a","seq":1})") + done(),
         kInvalid},
        {"text behind the event", kOpening + line(R"({"type":"chunk","content":"a"} x)") + done(), kInvalid},
        {"a leading byte-order mark", "\xEF\xBB\xBF" + reply, kInvalid},
    });
}

// The bad bytes stand in a chunk, on a line behind the done event and at the very end, because
// wrong encoding must cost the reply wherever it occurs.
TEST(PairingStreamReader, TheWholeBodyMustBeUtf8) {
    const std::string reply = kOpening + chunk("a") + done();
    // In order: a lead byte without its continuation, a byte UTF-8 does not use, a lone
    // continuation byte, an overlong slash, the surrogate U+D800, and U+110000, one past the last
    // code point.
    for (std::string_view bad : {"\xC3", "\xFF", "\x80", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"}) {
        expect_all({
            {"inside a chunk", kOpening + chunk("a" + std::string(bad)) + done(), kInvalid},
            {"on a line of its own after the done event", reply + std::string(bad) + "\n", kInvalid},
            {"at the very end", reply + std::string(bad), kInvalid},
        });
    }
    // NUL is a character like any other.
    EXPECT_EQ(read(kOpening + chunk(R"(a\u0000b)") + done()), Outcome("a\0b"s));
}

// A reply is accepted, thinking, one or more non-empty chunks and a done that repeats the
// request's id byte for byte. A refusal is accepted, thinking and one error. An event out of place
// makes the body invalid, even if chunks have already arrived.
TEST(PairingStreamReader, OnlyTheReplyAndTheRefusalShapesAreValid) {
    // An event may also be an array of type and content, a word may be an object with that word as
    // its only key, and members may come in another order. These forms have to count the same as
    // the plain ones.
    const std::string opening_forms =
        line(R"(["status",{"accepted":null}])") + line(R"({"phase":{"thinking":{}},"type":"status"})");
    // The table stays modifiable because the refusals are appended below; the loop at the end then
    // runs the second check over the same cases.
    std::vector<Case> cases = {
        {"reply: status, status, one chunk, done", kOpening + chunk("a") + done(), "a"s},
        {"reply in array and word-object forms",
         opening_forms + line(R"(["chunk","a"])") + line(R"(["done",")" + std::string(kId) + "\"]"), "a"s},

        {"no chunk", kOpening + done(), kInvalid},
        {"statuses swapped", kThinking + kAccepted + chunk("a") + done(), kInvalid},
        {"accepted twice", kAccepted + kAccepted + chunk("a") + done(), kInvalid},
        {"thinking twice", kThinking + kThinking + chunk("a") + done(), kInvalid},
        {"no thinking", kAccepted + chunk("a") + done(), kInvalid},
        {"no status", chunk("a") + done(), kInvalid},
        {"the two statuses only", kOpening, kInvalid},
        {"one status only", kAccepted, kInvalid},
        {"a status after a chunk", kOpening + chunk("a") + kThinking + chunk("b") + done(), kInvalid},
        {"an error after a chunk", kOpening + chunk("a") + error("not_paired") + done(), kInvalid},
        {"a chunk after the done", kOpening + chunk("a") + done() + chunk("b"), kInvalid},
        {"a second done", kOpening + chunk("a") + done() + done(), kInvalid},
        {"a done between chunks", kOpening + chunk("a") + done() + chunk("b") + done(), kInvalid},
        {"ends in a chunk", kOpening + chunk("a") + chunk("b"), kInvalid},
        {"an empty chunk", kOpening + chunk("a") + chunk("") + done(), kInvalid},
        {"an error before the statuses", error("not_paired") + kOpening + chunk("a") + done(), kInvalid},
        {"done for another request", kOpening + chunk("a") + done("0f2c6a1e-9b7d-4c1a-8e2f-0a1b2c3d4e5f"), kInvalid},
        {"done whose id differs in case", kOpening + chunk("a") + done("3F2C6A1E-9B7D-4C1A-8E2F-0A1B2C3D4E5F"),
         kInvalid},
        {"done whose id is a prefix", kOpening + chunk("a") + done(kId.substr(0, 35)), kInvalid},
        {"done whose id has a blank behind it", kOpening + chunk("a") + done(std::string(kId) + " "), kInvalid},
    };
    // An error is a refusal only as the last event: a further chunk, done, status or error turns
    // the verdict into kInvalid. The outcome does not tell which code was sent, so all four expect
    // kRefused.
    for (std::string_view code : {"invalid_request", "not_paired", "scope_denied", "temporarily_unavailable"}) {
        cases.push_back({"refusal", kOpening + error(code), kRefused});
        cases.push_back({"refusal followed by a chunk", kOpening + error(code) + chunk("a"), kInvalid});
        cases.push_back({"refusal followed by a done", kOpening + error(code) + done(), kInvalid});
        cases.push_back({"refusal followed by a status", kOpening + error(code) + kThinking, kInvalid});
        cases.push_back({"refusal followed by a second error", kOpening + error(code) + error(code), kInvalid});
    }
    cases.push_back(
        {"refusal with its code as a word object", kOpening + line(R"(["error",{"scope_denied":{}}])"), kRefused});
    expect_all(cases);
    // The sequence check alone gives the same verdict: it is what the callers use to tell a valid
    // sequence, before any reply is joined.
    for (const Case& c : cases) {
        auto events = parse_pairing_event_stream(c.body);
        // Parsing has to succeed even for an empty chunk or a foreign id in the done, since those
        // lines are well formed and only the sequence check refuses them. The ASSERT also keeps
        // *events from being read after a failure.
        ASSERT_TRUE(events) << c.what;
        // A refusal is a valid sequence too, so a text and kRefused both expect ok(), and only
        // kInvalid does not.
        EXPECT_EQ(validate_pairing_stream_events(*events, kId).ok(), c.expected != Outcome(kInvalid)) << c.what;
    }
}

// Each limit is tried exactly at its edge and one unit over. The body that goes over breaks just
// that one limit, so no other can explain the refusal.
TEST(PairingStreamReader, LimitsAtTheEdgeAndOneOver) {
    // Adds two statuses and a done, so n contents make n + 3 events: 61 reach the limit of 64, and
    // 62 go over it.
    const auto reply_of_chunks = [](const std::vector<std::string>& contents) {
        std::string body = kOpening;
        for (const std::string& content : contents) body += chunk(content);
        return body + done();
    };
    // Counted in characters: 4000 of the 16000 take two bytes, 20000 bytes in all.
    const std::string wide_16000 = characters(16'000, 4'000);
    // A chunk of 16000 characters whose payload is exactly the line limit.
    const std::string payload_sized = characters(16'000, kPairingPayloadLimit - 16'000 - 29);
    // Guards the 29 used above. The "data: " prefix and the line feed, seven bytes, do not count
    // towards the payload.
    ASSERT_EQ(chunk(payload_sized).size(), std::string("data: \n").size() + kPairingPayloadLimit);
    const std::string accepted_payload = R"({"type":"status","phase":"accepted"})";
    // Blanks after the first belong to the payload, so they use up the limit without changing the
    // event. The JSON has 36 bytes, so a payload of 20480 takes 20444 blanks.
    const auto padded_accepted = [&](std::size_t payload_size) {
        return "data: " + std::string(payload_size - accepted_payload.size(), ' ') + accepted_payload + "\n";
    };
    const std::vector<std::string> full_chunks(8, std::string(16'000, 'x'));
    auto reply_131072 = full_chunks;
    // Eight full chunks hold 128000 bytes, and a ninth of 3072 reaches 131072. That makes 12
    // events with no chunk over 16000 characters, so the total alone decides.
    reply_131072.push_back(std::string(kPairingReplyLimit - 8 * 16'000, 'y'));
    auto reply_131073 = reply_131072;
    reply_131073.back() += 'y';

    expect_all({
        {"chunk of 16000 one-byte characters", reply_of_chunks({characters(16'000)}), characters(16'000)},
        {"chunk of 16001 one-byte characters", reply_of_chunks({characters(16'001)}), kInvalid},
        {"chunk of 16000 characters in 20000 bytes", reply_of_chunks({wide_16000}), wide_16000},
        {"chunk of 16001 characters in 20001 bytes", reply_of_chunks({characters(16'001, 4'000)}), kInvalid},
        {"chunk of 16000 characters whose payload is 20480 bytes", reply_of_chunks({payload_sized}), payload_sized},
        {"the same with one more two-byte character",
         reply_of_chunks({characters(16'000, kPairingPayloadLimit - 16'000 - 29 + 1)}), kInvalid},
        {"status payload of 20480 bytes", padded_accepted(kPairingPayloadLimit) + kThinking + chunk("a") + done(),
         "a"s},
        {"status payload of 20481 bytes", padded_accepted(kPairingPayloadLimit + 1) + kThinking + chunk("a") + done(),
         kInvalid},
        {"64 events", reply_of_chunks(std::vector<std::string>(61, "a")), std::string(61, 'a')},
        {"65 events", reply_of_chunks(std::vector<std::string>(62, "a")), kInvalid},
        // The caller bounds the body at 131072 bytes; the reply is bounded on its own.
        {"reply of 131072 bytes", reply_of_chunks(reply_131072), std::string(8 * 16'000, 'x') + std::string(3072, 'y')},
        {"reply of 131073 bytes", reply_of_chunks(reply_131073), kInvalid},
    });
}

TEST(PairingStreamReader, RequestIdMustHaveTheVersion4Shape) {
    struct IdCase {
        std::string id;
        bool valid;
    };
    // Hex digits may have either case and the third group starts with 4. The fourth starts with 8,
    // 9 or a lower-case a or b; a capital A or B is refused there, so folding the case first would
    // change the result. The id that lacks its first hyphen has an extra digit and is still 36
    // characters long, so a length check alone would miss it.
    const IdCase cases[] = {
        {std::string(kId), true},
        {"3F2C6A1E-9B7D-4C1A-8E2F-0A1B2C3D4E5F", true},
        {"3F2C6A1E-9B7D-4C1A-9E2F-0A1B2C3D4E5F", true},
        {"3f2c6a1e-9b7d-4c1a-ae2f-0a1b2c3d4e5f", true},
        {"3f2c6a1e-9b7d-4c1a-be2f-0a1b2c3d4e5f", true},
        {"3F2C6A1E-9B7D-4C1A-AE2F-0A1B2C3D4E5F", false},
        {"3F2C6A1E-9B7D-4C1A-BE2F-0A1B2C3D4E5F", false},
        {"3f2c6a1e-9b7d-4c1a-ce2f-0a1b2c3d4e5f", false},
        {"3f2c6a1e-9b7d-4c1a-7e2f-0a1b2c3d4e5f", false},
        {"3f2c6a1e-9b7d-5c1a-8e2f-0a1b2c3d4e5f", false},
        {"3f2c6a1e-9b7d-4c1a-8e2f-0a1b2c3d4e5g", false},
        {"3f2c6a1e-9b7d-4c1a-8e2f+0a1b2c3d4e5f", false},
        {"3f2c6a1e9b7d-4c1a-8e2f-0a1b2c3d4e5f0", false},
        {"3f2c6a1e-9b7d-4c1a-8e2f-0a1b2c3d4e5", false},
        {"3f2c6a1e-9b7d-4c1a-8e2f-0a1b2c3d4e5f0", false},
        {"", false},
    };
    for (const IdCase& c : cases) {
        // The done event names the same id, so only its shape decides.
        EXPECT_EQ(read(kOpening + chunk("a") + done(c.id), c.id), c.valid ? Outcome("a"s) : Outcome(kInvalid)) << c.id;
        // A refusal is no valid sequence either when the request's id is malformed.
        EXPECT_EQ(read(kOpening + error("not_paired"), c.id), c.valid ? Outcome(kRefused) : Outcome(kInvalid)) << c.id;
    }
}

TEST(PairingStreamReader, ParserKeepsLineOrderAndCountsEventsWhateverTheirSequence) {
    // The parser judges neither order nor id: the chunk comes before the status and "x" is no
    // request id, yet all four events come out in line order.
    auto events = parse_pairing_event_stream(chunk("b") + kAccepted + done("x") + error("not_paired"));
    ASSERT_TRUE(events);
    const std::vector<VornDesktopChatStreamEvent> expected = {
        PairingChunkEvent{"b"}, PairingStatusEvent{StreamPhase::Accepted}, PairingDoneEvent{"x"},
        PairingErrorEvent{StreamErrorCode::NotPaired}};
    EXPECT_EQ(*events, expected);

    std::string body;
    // The limit on events is the parser's own. Equal statuses make no valid sequence, but 64 of
    // them parse, and one more makes the parse itself fail.
    for (std::size_t i = 0; i < kPairingEventLimit; ++i) body += kThinking;
    auto sixty_four = parse_pairing_event_stream(body);
    ASSERT_TRUE(sixty_four);
    EXPECT_EQ(sixty_four->size(), kPairingEventLimit);
    auto sixty_five = parse_pairing_event_stream(body + kThinking);
    ASSERT_FALSE(sixty_five);
    EXPECT_EQ(sixty_five.error(), kInvalid);
}
