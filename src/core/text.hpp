#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tavra::core {

// Well-formed UTF-8 (RFC 3629): NUL is a valid character; overlong forms, surrogates and code points
// above U+10FFFF are refused.
[[nodiscard]] bool is_valid_utf8(std::string_view bytes) noexcept;

// The Unicode White_Space property (25 code points).
[[nodiscard]] bool is_unicode_white_space(char32_t code_point) noexcept;

// Removes leading and trailing Unicode White_Space from valid UTF-8 text.
[[nodiscard]] std::string_view trim_unicode_white_space(std::string_view utf8) noexcept;

// Number of code points in valid UTF-8 text.
[[nodiscard]] std::size_t utf8_code_point_count(std::string_view utf8) noexcept;

// Decodes one code point of valid UTF-8 starting at `pos`; advances `pos`.
[[nodiscard]] char32_t decode_utf8_at(std::string_view utf8, std::size_t& pos) noexcept;

// Appends the UTF-8 form of a Unicode scalar value.
void append_utf8(std::string& out, char32_t code_point);

// Decodes bytes as UTF-8 the way browsers do: each maximal invalid subpart becomes one U+FFFD.
[[nodiscard]] std::string utf8_with_replacement(std::string_view bytes);

}  // namespace tavra::core
