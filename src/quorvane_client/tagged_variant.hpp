#pragma once

// Internally tagged JSON values whose variants carry at most one text member: the stream events and
// the completion lookup answer.

#include <cstddef>
#include <span>
#include <string_view>

#include "core/json_reader.hpp"

namespace tavra::quorvane {

struct TextVariant {
    std::string_view tag;
    std::string_view member;  // empty: the variant carries nothing
};

struct TaggedText {
    std::size_t variant = 0;  // index into the variant table
    std::string_view text;    // the member's text; points into the input or its tape
};

// An object whose `tag_key` names the variant, once and as a string, in any position; the variant's
// member must be there once, as a string; every other member is skipped whatever it holds. The array
// form is the tag followed by the member's value, and nothing more.
[[nodiscard]] bool read_tagged_text(core::JsonCursor& cursor, std::string_view tag_key,
                                    std::span<const TextVariant> variants, TaggedText& out);

}  // namespace tavra::quorvane
