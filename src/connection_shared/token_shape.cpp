#include "connection_shared/token_shape.hpp"

#include <algorithm>
#include <cstddef>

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

bool is_prefixed_token(std::string_view text, std::string_view prefix) noexcept {
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix &&
           is_url_safe_token(text.substr(prefix.size()));
}

}  // namespace tavra::connection
