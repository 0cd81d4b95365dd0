#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "core/secret_text.hpp"
#include "secure_vault/credential_store.hpp"
#include "secure_vault/signing_key.hpp"

namespace tavra::vault {

// The only persistent store of the program: the device keys and refresh tokens of both
// connections. Nothing is kept in memory between calls; every secret buffer is wiped on every path.

enum class [[nodiscard]] VaultCode : std::uint8_t{
    // The store failed; an entry the operation needs is absent; the stored record text is not
    // UTF-16, lacks its prefix or lacks the ":" after the key.
    StoreFailed = 1,
    MalformedKey = 2,           // the record's key text is not 32 bytes of base64url; the pairing key is not 32 bytes
    MalformedToken = 3,         // a stored or handed-in refresh token does not have its shape
    MalformedSigningInput = 4,  // the text to sign is not the base64url of exactly 32 bytes
    Success = 255,
};

// Authorization connection: one text entry holding the record text
// "vorn-v2:1:" + base64url(seed) + ":" + (refresh token or nothing), stored as UTF-16LE.
inline constexpr CredentialEntry kConnectionRecordEntry{"com.quorvane.vorn.desktop.v2", "secure-connection-v2",
                                                        "secure-connection-v2.com.quorvane.vorn.desktop.v2"};
inline constexpr std::string_view kConnectionRecordPrefix = "vorn-v2:1:";

// Device pairing connection: the raw 32-byte seed, and the raw UTF-8 bytes of the refresh token.
inline constexpr CredentialEntry kPairingKeyEntry{"com.quorvane.vorn.desktop.v1", "device-ed25519-private-v1",
                                                  "device-ed25519-private-v1.com.quorvane.vorn.desktop.v1"};
inline constexpr CredentialEntry kPairingRefreshTokenEntry{"com.quorvane.vorn.desktop.v1", "refresh-token-v1",
                                                           "refresh-token-v1.com.quorvane.vorn.desktop.v1"};

struct ConnectionRecord {
    SigningKey device_key;
    std::optional<core::SecretText> refresh_token;
};

// --- authorization connection ---
// No record when the entry does not exist; codes 1, 2 or 3. Never a partial record.
[[nodiscard]] Result<std::optional<ConnectionRecord>, VaultCode> load_connection_record(CredentialStore& store);
// The record in a secret already read from the store: codes 1 (not UTF-16, no prefix, no separator), 2 or 3.
[[nodiscard]] Result<ConnectionRecord, VaultCode> parse_connection_record(std::span<const std::uint8_t> secret);
// Writes a record with a fresh device key and no token, whatever was there; its public key, or 1.
[[nodiscard]] Result<std::string, VaultCode> create_connection_record(CredentialStore& store);
// Replaces the record. 255 or 1.
VaultCode save_connection_record(CredentialStore& store, const SigningKey& device_key,
                                 std::optional<std::string_view> refresh_token);
// 255 when deleted or absent, else 1.
VaultCode delete_connection_record(CredentialStore& store);
// None when there is no record or it holds no token; codes 1, 2 or 3.
[[nodiscard]] Result<std::optional<core::SecretText>, VaultCode> read_connection_refresh_token(CredentialStore& store);
[[nodiscard]] Result<bool, VaultCode> has_connection_refresh_token(CredentialStore& store);
// Keeps the record's device key. 3 for a token of the wrong shape (the store untouched); 1 when
// there is no record, since a token is never stored without a device key.
VaultCode store_connection_refresh_token(CredentialStore& store, std::string_view refresh_token);
// The device key a new authorization presents, as base64url: the stored record's key, or a fresh one
// saved in a record without token when there is no record or the stored one cannot be read as a
// record. Nothing else ever repairs a malformed record, so keeping it would refuse every login until
// the connection is forgotten. Code 1 when the store itself fails.
[[nodiscard]] Result<std::string, VaultCode> ensure_connection_device_key(CredentialStore& store);
// Signs the 32 bytes that `text` (base64url) decodes to; gives the signature as base64url.
// Code 4 for a bad text (before the store is touched), 1 without a record, 2 or 3.
[[nodiscard]] Result<std::string, VaultCode> sign_with_connection_key(CredentialStore& store, std::string_view text);

// --- device pairing connection ---
// The public key as base64url; makes the key when the entry does not exist. An entry of the wrong
// length gives 2 and is left as it is. Codes 1 or 2.
[[nodiscard]] Result<std::string, VaultCode> ensure_pairing_device_key(CredentialStore& store);
// 1 when the entry is absent or the store fails, 2 for a length other than 32.
[[nodiscard]] Result<SigningKey, VaultCode> load_pairing_signing_key(CredentialStore& store);
// As sign_with_connection_key, with the pairing key. Codes 1, 2 or 4.
[[nodiscard]] Result<std::string, VaultCode> sign_with_pairing_key(CredentialStore& store, std::string_view text);
// None when the entry is absent; 1 on a store failure; 3 when it is not UTF-8 or not of its shape.
[[nodiscard]] Result<std::optional<core::SecretText>, VaultCode> read_pairing_refresh_token(CredentialStore& store);
// 3 for a token of the wrong shape (the store untouched), else 255 or 1.
VaultCode store_pairing_refresh_token(CredentialStore& store, std::string_view refresh_token);
// 255 when deleted or absent, else 1.
VaultCode delete_pairing_refresh_token(CredentialStore& store);

}  // namespace tavra::vault
