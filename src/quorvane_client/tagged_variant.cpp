/*
 * Reads a tagged value from a token cursor, written as an object or as a short array, into a
 * variant index and at most one text. The object form walks its members for the tag and, if the
 * variant has a member, walks them again for it; the array form has a fixed order and needs one
 * pass. A failure is recorded on the cursor and returned as false, when `out` may already be
 * partly filled, so callers use it only after true.
 */
#include "quorvane_client/tagged_variant.hpp"

#include <optional>

namespace tavra::quorvane {

namespace {

using core::JsonCursor;
using core::JsonReadFailure;
using core::JsonTokenKind;

// Scans the members up to the closing brace for `key`, which must occur at most once, as a string.
bool find_text_member(JsonCursor& c, std::string_view key, std::optional<std::string_view>& found) {
    while (c.peek().kind != JsonTokenKind::ObjectEnd) {
        const std::string_view name = c.peek().view();
        c.advance();
        if (name != key) {
            c.skip_value();
            continue;
        }
        // The duplicate test precedes the kind test, so a second `key` that holds a number is
        // reported as DuplicateField.
        if (found) return c.fail(JsonReadFailure::DuplicateField);
        if (c.peek().kind != JsonTokenKind::String) return c.fail(JsonReadFailure::WrongKind);
        found = c.peek().view();
        c.advance();
    }
    return true;
}

// Tags must match byte for byte, and the first matching row wins; an unknown tag is BadValue.
bool find_variant(JsonCursor& c, std::string_view tag, std::span<const TextVariant> variants, TaggedText& out) {
    for (std::size_t i = 0; i < variants.size(); ++i) {
        if (variants[i].tag == tag) {
            out.variant = i;
            return true;
        }
    }
    return c.fail(JsonReadFailure::BadValue);
}

bool read_array_form(JsonCursor& c, std::span<const TextVariant> variants, TaggedText& out) {
    if (!c.enter()) return false;
    c.advance();
    if (c.peek().kind == JsonTokenKind::ArrayEnd) return c.fail(JsonReadFailure::WrongArity);
    if (c.peek().kind != JsonTokenKind::String) return c.fail(JsonReadFailure::WrongKind);
    if (!find_variant(c, c.peek().view(), variants, out)) return false;
    c.advance();
    // With the stream event table, ["chunk","hi"] gives index 1 and the text "hi", while ["chunk"]
    // alone or with a third element ends in WrongArity.
    if (!variants[out.variant].member.empty()) {
        if (c.peek().kind == JsonTokenKind::ArrayEnd) return c.fail(JsonReadFailure::WrongArity);
        if (c.peek().kind != JsonTokenKind::String) return c.fail(JsonReadFailure::WrongKind);
        out.text = c.peek().view();
        c.advance();
    }
    if (c.peek().kind != JsonTokenKind::ArrayEnd) return c.fail(JsonReadFailure::WrongArity);
    c.advance();
    c.leave();
    return true;
}

}  // namespace

bool read_tagged_text(JsonCursor& c, std::string_view tag_key, std::span<const TextVariant> variants, TaggedText& out) {
    const JsonTokenKind kind = c.peek().kind;
    if (kind == JsonTokenKind::ArrayBegin) return read_array_form(c, variants, out);
    if (kind != JsonTokenKind::ObjectBegin) return c.fail(JsonReadFailure::WrongKind);
    if (!c.enter()) return false;
    c.advance();
    const std::size_t first_member = c.position();

    // The tag may come after the member it selects, so the members are scanned once for the tag and
    // once more for the member.
    std::optional<std::string_view> tag;
    if (!find_text_member(c, tag_key, tag)) return false;
    if (!tag) return c.fail(JsonReadFailure::MissingField);
    if (!find_variant(c, *tag, variants, out)) return false;

    const std::string_view member = variants[out.variant].member;
    if (!member.empty()) {
        c.seek(first_member);
        std::optional<std::string_view> text;
        if (!find_text_member(c, member, text)) return false;
        if (!text) return c.fail(JsonReadFailure::MissingField);
        out.text = *text;
    }
    // Whether one scan ran or two, the cursor now rests on the closing brace.
    c.advance();
    c.leave();
    return true;
}

}  // namespace tavra::quorvane
