/*
 * Tests the shape of tokens by length and alphabet, without decoding them. The prefixed forms
 * share is_prefixed_url_safe, and is_signable_challenge adds a test of the last character to
 * is_url_safe_token.
 */
#include "connection_shared/token_shape.hpp"

#include <algorithm>

namespace tavra::connection {

namespace {

constexpr std::size_t kTokenBodyLength = 43;

constexpr bool is_url_safe(char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

bool is_url_safe_token(std::string_view text) noexcept {
    return text.size() == kTokenBodyLength && std::all_of(text.begin(), text.end(), is_url_safe);
}

bool is_signable_challenge(std::string_view text) noexcept {
    // Must come first: it rules out empty text, for which back() is undefined, and leaves '_' as
    // the one character that can reach the final 63.
    if (!is_url_safe_token(text)) return false;
    const char last = text.back();
    const int value = last >= 'A' && last <= 'Z'   ? last - 'A'
                      : last >= 'a' && last <= 'z' ? last - 'a' + 26
                      : last >= '0' && last <= '9' ? last - '0' + 52
                      : last == '-'                ? 62
                                                   : 63;
    // 43 characters carry 258 bits, two more than 32 bytes need. 'E' has value 4 (000100) and
    // passes; 'F' has 5 (000101) and is refused.
    return (value & 0x3) == 0;
}

bool is_prefixed_url_safe(std::string_view text, std::string_view prefix, std::size_t body_length) noexcept {
    if (text.size() != prefix.size() + body_length || !text.starts_with(prefix)) return false;
    const std::string_view body = text.substr(prefix.size());
    return std::all_of(body.begin(), body.end(), is_url_safe);
}

bool is_prefixed_token(std::string_view text, std::string_view prefix) noexcept {
    return is_prefixed_url_safe(text, prefix, kTokenBodyLength);
}

}  // namespace tavra::connection
