/*
 * Gives the vault tests their fixtures: known seeds with their public keys, tokens of the right
 * shape, and connection records. A record is composed as plain text, stored as UTF-16LE bytes
 * under the connection entry, and read back through the same coding, so tests can compare readable
 * strings.
 */
#pragma once

#include <sodium.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/base64.hpp"
#include "secure_vault/credential_store_memory.hpp"
#include "secure_vault/credential_vault.hpp"
#include "secure_vault/refresh_token_shape.hpp"
#include "secure_vault/utf16le.hpp"

namespace tavra::vault::testing {

// Yields an empty vector for odd-length or non-hex input as well as for empty input, so callers
// that need a certain length must check it.
inline std::vector<std::uint8_t> from_hex(std::string_view hex) {
    if (hex.empty()) return {};
    std::vector<std::uint8_t> bytes(hex.size() / 2);
    std::size_t length = 0;
    if (sodium_hex2bin(bytes.data(), bytes.size(), hex.data(), hex.size(), nullptr, &length, nullptr) != 0) {
        return {};
    }
    bytes.resize(length);
    return bytes;
}

inline std::string base64url_of_hex(std::string_view hex) { return core::base64url_encode(from_hex(hex)); }

// RFC 8032 section 7.1, TEST 1 and TEST 2.
inline constexpr std::string_view kSeed1Hex = "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";
inline constexpr std::string_view kPublic1Hex = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
inline constexpr std::string_view kSeed2Hex = "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb";
inline constexpr std::string_view kPublic2Hex = "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c";

// A different fill gives a different token of the same length, which lets a test tell an old token
// from a new one.
inline std::string connection_token(char fill = 'a') {
    return std::string(kConnectionRefreshTokenPrefix) + std::string(43, fill);
}
inline std::string pairing_token(char fill = 'a') {
    return std::string(kPairingRefreshTokenPrefix) + std::string(43, fill);
}

// A record text as the store holds it: UTF-16 code units, low byte first.
inline void put_record_text(MemoryCredentialStore& store, std::string_view text) {
    store.put(kConnectionRecordEntry.target_name, encode_utf16le(text), kConnectionRecordEntry.user_name);
}

// A missing entry and bytes that do not decode give the same marker, so a comparison fails with a
// readable message.
inline std::string record_text(const MemoryCredentialStore& store) {
    const auto secret = store.peek(kConnectionRecordEntry.target_name);
    std::string text;
    if (!secret || !decode_utf16le(*secret, text)) return "<no record text>";
    return text;
}

// The base64url alphabet has no colon, so the first colon after the prefix ends the seed.
inline std::string record_of(std::string_view seed_hex, std::string_view token) {
    return std::string(kConnectionRecordPrefix) + base64url_of_hex(seed_hex) + ":" + std::string(token);
}

// Copies the characters as they are, one byte each, without the UTF-16 coding.
inline std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace tavra::vault::testing
