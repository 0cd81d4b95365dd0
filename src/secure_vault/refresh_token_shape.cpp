/*
 * Accepts or refuses a text as a refresh token purely by length, prefix and alphabet, through one
 * shared test that the two public checks call with their own prefix.
 */
#include "secure_vault/refresh_token_shape.hpp"

#include <algorithm>

namespace tavra::vault {

namespace {

static_assert(kConnectionRefreshTokenPrefix.size() == 9);
static_assert(kPairingRefreshTokenPrefix.size() == 8);

constexpr std::size_t kTokenBodyLength = 43;

bool is_url_safe(char ch) noexcept {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' || ch == '_';
}

bool has_token_shape(std::string_view text, std::string_view prefix) noexcept {
    // Settling the length first means the cut below leaves exactly 43 characters, so an empty body
    // never reaches the character check, which would pass it.
    if (text.size() != prefix.size() + kTokenBodyLength || !text.starts_with(prefix)) return false;
    const std::string_view body = text.substr(prefix.size());
    return std::all_of(body.begin(), body.end(), is_url_safe);
}

}  // namespace

bool is_connection_refresh_token(std::string_view text) noexcept {
    return has_token_shape(text, kConnectionRefreshTokenPrefix);
}

bool is_pairing_refresh_token(std::string_view text) noexcept {
    return has_token_shape(text, kPairingRefreshTokenPrefix);
}

}  // namespace tavra::vault
