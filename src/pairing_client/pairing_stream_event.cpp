/*
 * Turns one JSON payload into a typed stream event. The text is tokenized onto a tape and one
 * cursor walks it: the object form finds its tag first and its member second, the array form takes
 * both by position, and both hand the member to the same reader. Word tables turn names into
 * indexes, which choose the event type, its member name and the enumeration value. A failing
 * reader leaves its reason in the cursor and returns false, and the half-filled event is then
 * dropped.
 */
#include "pairing_client/pairing_stream_event.hpp"

#include <array>
#include <cstddef>
#include <optional>

namespace tavra::pairing {

namespace {

using core::JsonCursor;
using core::JsonReadFailure;
using core::JsonTokenKind;

constexpr std::string_view kTag = "type";

// In the order of the variant's alternatives.
constexpr std::array<std::string_view, 4> kTypes{"status", "chunk", "done", "error"};
// Parallel to kTypes: "chunk" at index 1 goes with "content" at index 1. Reordering one table
// without the other, or without the cases of read_member, would pair a tag with the wrong member.
constexpr std::array<std::string_view, 4> kMembers{"phase", "content", "clientMessageId", "code"};

// In the order of the enumerations.
constexpr std::array<std::string_view, 2> kPhases{"accepted", "thinking"};
// The index is cast straight to StreamErrorCode, so "scope_denied" at 2 becomes ScopeDenied; a new
// code must take the same place in both lists.
constexpr std::array<std::string_view, 4> kErrorCodes{"invalid_request", "not_paired", "scope_denied",
                                                      "temporarily_unavailable"};

// Compares exactly, letter case included. On a miss `out` keeps its old value, so callers must not
// use it after a false return.
template <std::size_t N>
bool find_word(JsonCursor& c, const std::array<std::string_view, N>& words, std::string_view word, std::size_t& out) {
    for (std::size_t i = 0; i < N; ++i) {
        if (words[i] == word) {
            out = i;
            return true;
        }
    }
    return c.fail(JsonReadFailure::BadValue);
}

// The value of a word written as an object: null or an empty object.
bool read_unit(JsonCursor& c) {
    const JsonTokenKind kind = c.peek().kind;
    if (kind == JsonTokenKind::Null) {
        c.advance();
        return true;
    }
    if (kind != JsonTokenKind::ObjectBegin) return c.fail(JsonReadFailure::WrongKind);
    if (!c.enter()) return false;
    c.advance();
    if (c.peek().kind != JsonTokenKind::ObjectEnd) return c.fail(JsonReadFailure::WrongKind);
    c.advance();
    c.leave();
    return true;
}

// Reads "thinking" and {"thinking":null} alike, both giving index 1 in kPhases. An object with no
// key or with a second one is WrongArity; an unknown word is BadValue before its value is looked
// at.
template <std::size_t N>
bool read_word(JsonCursor& c, const std::array<std::string_view, N>& words, std::size_t& out) {
    const JsonTokenKind kind = c.peek().kind;
    if (kind == JsonTokenKind::String) {
        if (!find_word(c, words, c.peek().view(), out)) return false;
        c.advance();
        return true;
    }
    if (kind != JsonTokenKind::ObjectBegin) return c.fail(JsonReadFailure::WrongKind);
    if (!c.enter()) return false;
    c.advance();
    if (c.peek().kind == JsonTokenKind::ObjectEnd) return c.fail(JsonReadFailure::WrongArity);
    if (!find_word(c, words, c.peek().view(), out)) return false;
    c.advance();
    if (!read_unit(c)) return false;
    if (c.peek().kind != JsonTokenKind::ObjectEnd) return c.fail(JsonReadFailure::WrongArity);
    c.advance();
    c.leave();
    return true;
}

bool read_text(JsonCursor& c, std::string& out) {
    if (c.peek().kind != JsonTokenKind::String) return c.fail(JsonReadFailure::WrongKind);
    out.assign(c.peek().view());
    c.advance();
    return true;
}

// `variant` is an index found in kTypes, hence 0 to 3, which lets the default case stand for the
// error event. Text members are read straight into the newly emplaced alternative, so `out` may
// already have changed type when the read fails.
bool read_member(JsonCursor& c, std::size_t variant, VornDesktopChatStreamEvent& out) {
    std::size_t word = 0;
    switch (variant) {
        case 0:
            if (!read_word(c, kPhases, word)) return false;
            out = PairingStatusEvent{static_cast<StreamPhase>(word)};
            return true;
        case 1: return read_text(c, out.emplace<PairingChunkEvent>().content);
        case 2: return read_text(c, out.emplace<PairingDoneEvent>().clientMessageId);
        default:
            if (!read_word(c, kErrorCodes, word)) return false;
            out = PairingErrorEvent{static_cast<StreamErrorCode>(word)};
            return true;
    }
}

bool read_object_form(JsonCursor& c, VornDesktopChatStreamEvent& out) {
    if (!c.enter()) return false;
    c.advance();
    const std::size_t first_member = c.position();

    // The tag may come after the member it selects: one pass finds the tag, a second reads the rest.
    std::optional<std::string_view> tag;
    while (c.peek().kind != JsonTokenKind::ObjectEnd) {
        const std::string_view key = c.peek().view();
        c.advance();
        if (key != kTag) {
            // Other names cannot be judged before the tag is known, so they are passed over here
            // and checked in the second pass.
            c.skip_value();
            continue;
        }
        // A repeated tag ends the parse here, which is why the second pass can skip tags without
        // counting them.
        if (tag) return c.fail(JsonReadFailure::DuplicateField);
        if (c.peek().kind != JsonTokenKind::String) return c.fail(JsonReadFailure::WrongKind);
        tag = c.peek().view();
        c.advance();
    }
    if (!tag) return c.fail(JsonReadFailure::MissingField);
    std::size_t variant = 0;
    if (!find_word(c, kTypes, *tag, variant)) return false;

    // Back to the first key. For {"content":"hi","type":"chunk"} the first pass settled on variant
    // 1, and this pass now accepts "content" and reads it.
    c.seek(first_member);
    bool member_seen = false;
    while (c.peek().kind != JsonTokenKind::ObjectEnd) {
        const std::string_view key = c.peek().view();
        c.advance();
        if (key == kTag) {
            c.skip_value();
            continue;
        }
        if (key != kMembers[variant]) return c.fail(JsonReadFailure::UnknownField);
        // Two members of the right name are refused, not resolved in favour of the last one.
        if (member_seen) return c.fail(JsonReadFailure::DuplicateField);
        member_seen = true;
        if (!read_member(c, variant, out)) return false;
    }
    if (!member_seen) return c.fail(JsonReadFailure::MissingField);
    c.advance();
    c.leave();
    return true;
}

bool read_array_form(JsonCursor& c, VornDesktopChatStreamEvent& out) {
    if (!c.enter()) return false;
    c.advance();
    if (c.peek().kind == JsonTokenKind::ArrayEnd) return c.fail(JsonReadFailure::WrongArity);
    if (c.peek().kind != JsonTokenKind::String) return c.fail(JsonReadFailure::WrongKind);
    std::size_t variant = 0;
    if (!find_word(c, kTypes, c.peek().view(), variant)) return false;
    c.advance();
    // ["chunk"] stops here and ["chunk","hi","x"] at the check after the member: the array must
    // hold exactly two elements.
    if (c.peek().kind == JsonTokenKind::ArrayEnd) return c.fail(JsonReadFailure::WrongArity);
    if (!read_member(c, variant, out)) return false;
    if (c.peek().kind != JsonTokenKind::ArrayEnd) return c.fail(JsonReadFailure::WrongArity);
    c.advance();
    c.leave();
    return true;
}

}  // namespace

Result<VornDesktopChatStreamEvent, JsonReadFailure> parse_pairing_stream_event(std::string_view payload) {
    core::JsonTape tape;
    if (const auto tokenized = tape.tokenize(payload); !tokenized.ok()) return tokenized.error();
    JsonCursor c(tape);
    VornDesktopChatStreamEvent event;
    const JsonTokenKind kind = c.peek().kind;
    const bool read = kind == JsonTokenKind::ObjectBegin  ? read_object_form(c, event)
                      : kind == JsonTokenKind::ArrayBegin ? read_array_form(c, event)
                                                          : c.fail(JsonReadFailure::WrongKind);
    if (!read) return c.failure();
    return event;
}

}  // namespace tavra::pairing
