// The device pairing connection's chat answer. The input drives a generator that writes "data: "
// lines from event records (statuses, chunks of any characters in any escape form, done and error
// events, the array and word-object forms, blank lines, the three line endings, padding and long
// contents near the limits), so that most bodies get past the framing. The generator knows what it
// wrote, so the reply or failure is known in advance unless it also wrote a line of raw input bytes.
// The input is also read as a body as it stands: no crash, and a reply within its bounds.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.hpp"
#include "pairing_client/pairing_stream_reader.hpp"

namespace {

using tavra::ProtocolErrorCode;
using namespace tavra::pairing;

constexpr std::string_view kId = "3f2c6a1e-9b7d-4c1a-8e2f-0a1b2c3d4e5f";
// Shaped like an id, except for an upper-case variant digit, which the service never writes.
constexpr std::string_view kMisshapenId = "3F2C6A1E-9B7D-4C1A-AE2F-0A1B2C3D4E5F";
constexpr std::string_view kOtherId = "0f2c6a1e-9b7d-4c1a-8e2f-0a1b2c3d4e5f";

void check(bool holds) {
    if (!holds) std::abort();
}

enum class Kind : std::uint8_t { Accepted, Thinking, Chunk, Done, Error, Unreadable };

struct Event {
    Kind kind;
    std::string content;  // chunks: the decoded text
    std::size_t characters = 0;
    bool names_request = false;  // done events
};

struct Written {
    std::string body;
    std::vector<Event> events;
    bool raw = false;  // a line of input bytes whose reading is not known in advance
    bool payload_over_limit = false;
};

void append_u_escape(std::string& out, unsigned unit, bool upper) {
    static constexpr char kLower[] = "0123456789abcdef";
    static constexpr char kUpper[] = "0123456789ABCDEF";
    const char* digits = upper ? kUpper : kLower;
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(digits[(unit >> shift) & 0xF]);
}

char short_escape(char32_t c) {
    switch (c) {
        case '"': return '"';
        case '\\': return '\\';
        case '/': return '/';
        case '\b': return 'b';
        case '\f': return 'f';
        case '\n': return 'n';
        case '\r': return 'r';
        case '\t': return 't';
        default: return 0;
    }
}

// One character as JSON string text, in a form the input picks among those that mean it.
void append_json_character(FuzzedDataProvider& in, std::string& out, char32_t c) {
    const bool must_escape = c < 0x20 || c == '"' || c == '\\';
    const int form = in.ConsumeIntegralInRange(0, 2);
    if (!must_escape && form == 0) {
        tavra::core::append_utf8(out, c);
    } else if (short_escape(c) != 0 && form != 2) {
        out.push_back('\\');
        out.push_back(short_escape(c));
    } else if (c >= 0x10000) {
        const bool upper = in.ConsumeBool();
        append_u_escape(out, 0xD800 + ((c - 0x10000) >> 10), upper);
        append_u_escape(out, 0xDC00 + ((c - 0x10000) & 0x3FF), upper);
    } else {
        append_u_escape(out, static_cast<unsigned>(c), in.ConsumeBool());
    }
}

char32_t any_character(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 6)) {
        case 0: return in.PickValueInArray<char32_t>({'"', '\\', '/'});
        case 1: return in.ConsumeIntegralInRange<char32_t>(0, 0x1F);
        case 2: return in.ConsumeIntegralInRange<char32_t>(0x80, 0x7FF);
        case 3: {
            const char32_t c = in.ConsumeIntegralInRange<char32_t>(0x800, 0xFFFF - 0x800);
            return c >= 0xD800 ? c + 0x800 : c;
        }
        case 4: return in.ConsumeIntegralInRange<char32_t>(0x10000, 0x10FFFF);
        default: return in.ConsumeIntegralInRange<char32_t>(0x20, 0x7E);
    }
}

// A JSON string: the text, and the JSON form written.
struct Text {
    std::string decoded;
    std::string json;
    std::size_t characters = 0;
};

Text any_text(FuzzedDataProvider& in) {
    Text text;
    text.json = "\"";
    const int count = in.ConsumeIntegralInRange(0, 12);
    for (int i = 0; i < count; ++i) {
        const char32_t c = any_character(in);
        tavra::core::append_utf8(text.decoded, c);
        append_json_character(in, text.json, c);
        ++text.characters;
    }
    text.json += '"';
    return text;
}

// Runs of 'a' and "é" long enough to reach the chunk's character limit, the payload limit and,
// over several chunks, the reply limit.
Text long_text(FuzzedDataProvider& in) {
    Text text;
    const std::size_t ones = in.ConsumeIntegralInRange<std::size_t>(0, 16'010);
    const std::size_t twos = in.ConsumeIntegralInRange<std::size_t>(0, 10'250);
    text.decoded.assign(ones, 'a');
    for (std::size_t i = 0; i < twos; ++i) text.decoded += "é";
    text.characters = ones + twos;
    text.json = '"' + text.decoded + '"';
    return text;
}

std::string word(FuzzedDataProvider& in, std::string_view name) {
    switch (in.ConsumeIntegralInRange(0, 2)) {
        case 0: return "{\"" + std::string(name) + "\":null}";
        case 1: return "{\"" + std::string(name) + "\":{}}";
        default: return '"' + std::string(name) + '"';
    }
}

// The event's JSON: type first, member first, or the array form.
std::string event_json(FuzzedDataProvider& in, std::string_view type, std::string_view member,
                       const std::string& value) {
    const std::string tag = '"' + std::string(type) + '"';
    switch (in.ConsumeIntegralInRange(0, 2)) {
        case 0: return "{\"type\":" + tag + ",\"" + std::string(member) + "\":" + value + "}";
        case 1: return "{\"" + std::string(member) + "\":" + value + ",\"type\":" + tag + "}";
        default: return "[" + tag + "," + value + "]";
    }
}

constexpr std::string_view kUnreadable[] = {
    R"({"type":"status","phase":"accepted","seq":1})",
    R"({"type":"status","phase":"sleeping"})",
    R"({"type":"status","phase":{"accepted":1}})",
    R"({"type":"error","code":"other"})",
    R"({"type":"chunk"})",
    R"({"type":"chunk","content":1})",
    R"({"type":"chunk","content":"a","content":"b"})",
    R"(["chunk","a","b"])",
    R"({"type":"Chunk","content":"a"})",
    R"({"type":"chunk","content":"a"} x)",
    R"({"type":"chunk","content":"\ud800"})",
};

enum class Record : std::uint8_t {
    Accepted,
    Thinking,
    Chunk,
    OwnDone,
    OtherDone,
    Error,
    Blank,
    Raw,
    Unreadable,
    PaddedAccepted,
};
constexpr std::uint8_t kLastRecord = static_cast<std::uint8_t>(Record::PaddedAccepted);

void write_record(FuzzedDataProvider& in, Written& w, Record record, std::string_view id, bool last) {
    std::string payload;
    std::optional<Event> event;
    switch (record) {
        case Record::Accepted:
        case Record::Thinking: {
            const bool accepted = record == Record::Accepted;
            payload = event_json(in, "status", "phase", word(in, accepted ? "accepted" : "thinking"));
            event = Event{accepted ? Kind::Accepted : Kind::Thinking, {}, 0, false};
            break;
        }
        case Record::Chunk: {
            const Text text = in.ConsumeIntegralInRange(0, 7) == 0 ? long_text(in) : any_text(in);
            payload = event_json(in, "chunk", "content", text.json);
            event = Event{Kind::Chunk, text.decoded, text.characters, false};
            break;
        }
        case Record::OwnDone:
        case Record::OtherDone: {
            const bool own = record == Record::OwnDone;
            payload = event_json(in, "done", "clientMessageId", '"' + std::string(own ? id : kOtherId) + '"');
            event = Event{Kind::Done, {}, 0, own};
            break;
        }
        case Record::Error: {
            const std::string_view code = in.PickValueInArray<std::string_view>(
                {"invalid_request", "not_paired", "scope_denied", "temporarily_unavailable"});
            payload = event_json(in, "error", "code", word(in, code));
            event = Event{Kind::Error, {}, 0, false};
            break;
        }
        case Record::Blank: w.body += in.PickValueInArray<std::string_view>({"\n", "\r\n", "\r\r\n"}); return;
        case Record::Raw:
            w.body += in.ConsumeRandomLengthString(64);
            w.raw = true;
            break;
        case Record::Unreadable:
            payload = std::string(kUnreadable[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kUnreadable) - 1)]);
            event = Event{Kind::Unreadable, {}, 0, false};
            break;
        case Record::PaddedAccepted:
            payload = std::string(in.ConsumeIntegralInRange<std::size_t>(0, 20'500), ' ') +
                      event_json(in, "status", "phase", word(in, "accepted"));
            event = Event{Kind::Accepted, {}, 0, false};
            break;
    }
    if (event) {
        // Blanks and tabs around the value are JSON white space and part of the payload.
        payload.insert(0, in.PickValueInArray<std::string_view>({"", "", " ", "\t"}));
        payload += in.PickValueInArray<std::string_view>({"", "", " ", "\t "});
        if (payload.size() > kPairingPayloadLimit) w.payload_over_limit = true;
        w.body += "data: " + payload;
        w.events.push_back(std::move(*event));
    }
    w.body += last ? in.PickValueInArray<std::string_view>({"\n", "\r\n", "\r\r\n", "", "\r"})
                   : in.PickValueInArray<std::string_view>({"\n", "\r\n", "\r\r\n"});
}

Record any_record(FuzzedDataProvider& in) {
    return static_cast<Record>(in.ConsumeIntegralInRange<std::uint8_t>(0, kLastRecord));
}

// Mostly one of the service's two sequences with a few records swapped, dropped, repeated or put
// in, so that the sequence check and the joining are reached; otherwise records in any order.
std::vector<Record> plan_records(FuzzedDataProvider& in) {
    std::vector<Record> plan;
    if (in.ConsumeIntegralInRange(0, 3) == 0) {
        const std::size_t count = in.ConsumeIntegralInRange<std::size_t>(0, 70);
        for (std::size_t i = 0; i < count; ++i) plan.push_back(any_record(in));
        return plan;
    }
    plan = {Record::Accepted, Record::Thinking};
    if (in.ConsumeIntegralInRange(0, 4) == 0) {
        plan.push_back(Record::Error);
    } else {
        plan.insert(plan.end(), in.ConsumeIntegralInRange<std::size_t>(1, 10), Record::Chunk);
        plan.push_back(Record::OwnDone);
    }
    const int edits = std::max(0, in.ConsumeIntegralInRange(0, 3) - 1);
    for (int e = 0; e < edits && !plan.empty(); ++e) {
        const std::size_t at = in.ConsumeIntegralInRange<std::size_t>(0, plan.size() - 1);
        const std::size_t other = in.ConsumeIntegralInRange<std::size_t>(0, plan.size() - 1);
        switch (in.ConsumeIntegralInRange(0, 3)) {
            case 0: std::swap(plan[at], plan[other]); break;
            case 1: plan.erase(plan.begin() + static_cast<std::ptrdiff_t>(at)); break;
            case 2: plan.insert(plan.begin() + static_cast<std::ptrdiff_t>(at), plan[at]); break;
            default: plan.insert(plan.begin() + static_cast<std::ptrdiff_t>(at), any_record(in)); break;
        }
    }
    return plan;
}

Written write_body(FuzzedDataProvider& in, std::string_view id) {
    Written w;
    const std::vector<Record> plan = plan_records(in);
    for (std::size_t r = 0; r < plan.size(); ++r) write_record(in, w, plan[r], id, r + 1 == plan.size());
    return w;
}

struct Outcome {
    bool ok = false;
    std::string reply;
    ProtocolErrorCode code = ProtocolErrorCode::InvalidData;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

Outcome invalid() { return {false, {}, ProtocolErrorCode::InvalidData}; }

// What the service's two sequences, the limits and the framing make of what was written.
Outcome expected_of(const Written& w, bool id_has_its_shape) {
    const auto& e = w.events;
    if (w.payload_over_limit || e.empty() || e.size() > kPairingEventLimit || !id_has_its_shape) return invalid();
    for (const Event& event : e) {
        if (event.kind == Kind::Unreadable) return invalid();
    }
    if (e.size() < 3 || e[0].kind != Kind::Accepted || e[1].kind != Kind::Thinking) return invalid();
    if (e[2].kind == Kind::Error) {
        return e.size() == 3 ? Outcome{false, {}, ProtocolErrorCode::RequestFailed} : invalid();
    }
    std::string reply;
    std::size_t next = 2;
    for (; next < e.size() && e[next].kind == Kind::Chunk; ++next) {
        if (e[next].content.empty() || e[next].characters > kPairingChunkCharacterLimit) return invalid();
        reply += e[next].content;
    }
    if (next == 2 || next + 1 != e.size() || e[next].kind != Kind::Done || !e[next].names_request) return invalid();
    if (reply.size() > kPairingReplyLimit) return invalid();
    return {true, reply, ProtocolErrorCode::InvalidData};
}

Outcome read(std::string_view body, std::string_view id) {
    auto reply = read_pairing_chat_reply_body(body, id);
    Outcome outcome;
    if (!reply) {
        outcome.code = reply.error();
    } else {
        outcome = {true, std::move(reply).value(), ProtocolErrorCode::InvalidData};
        check(!outcome.reply.empty() && outcome.reply.size() <= kPairingReplyLimit);
        check(tavra::core::is_valid_utf8(outcome.reply));
        auto events = parse_pairing_event_stream(body);
        check(events && events->size() <= kPairingEventLimit && validate_pairing_stream_events(*events, id).ok());
    }
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static_cast<void>(read(std::string_view(reinterpret_cast<const char*>(data), size), kId));

    FuzzedDataProvider in(data, size);
    const bool own_shape = in.ConsumeIntegralInRange(0, 7) != 0;
    const std::string_view id = own_shape ? kId : kMisshapenId;
    const Written written = write_body(in, id);
    const Outcome outcome = read(written.body, id);
    if (!written.raw) check(outcome == expected_of(written, own_shape));
    return 0;
}
