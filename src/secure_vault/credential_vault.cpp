/*
 * Keeps two device identities in a credential store: a connection record that joins the signing
 * seed and an optional refresh token in one UTF-16LE entry, and a pairing identity whose seed and
 * token are raw bytes in separate entries. The ensure functions create a key when none is stored,
 * and the signing functions load theirs anew on each call, so no key is cached here. Because a
 * connection token shares its entry with the key, storing one means loading the record and writing
 * it back whole.
 */
#include "secure_vault/credential_vault.hpp"

#include <array>
#include <vector>

#include "core/base64.hpp"
#include "core/text.hpp"
#include "core/wipe.hpp"
#include "secure_vault/refresh_token_shape.hpp"
#include "secure_vault/utf16le.hpp"

namespace tavra::vault {

namespace {

// For user "a" and service "b.c" the target must be "a.b.c", 1 + 1 + 3 = 5 bytes. The size test
// comes first, as it keeps the index of the dot within the target.
constexpr bool target_is_user_dot_service(const CredentialEntry& entry) {
    return entry.target_name.size() == entry.user_name.size() + 1 + entry.service_name.size() &&
           entry.target_name.starts_with(entry.user_name) && entry.target_name[entry.user_name.size()] == '.' &&
           entry.target_name.ends_with(entry.service_name);
}
// Checked at compile time, so an entry whose three names drift apart does not build.
static_assert(target_is_user_dot_service(kConnectionRecordEntry));
static_assert(target_is_user_dot_service(kPairingKeyEntry));
static_assert(target_is_user_dot_service(kPairingRefreshTokenEntry));

using SecretBytes = core::Wiped<std::vector<std::uint8_t>>;
using Seed = core::Wiped<std::array<std::uint8_t, kSeedBytes>>;

// The caller must have checked that `bytes` holds kSeedBytes bytes; the span is made from the bare
// pointer and is valid only while the vector is unchanged.
std::span<const std::uint8_t, kSeedBytes> as_seed(const std::vector<std::uint8_t>& bytes) {
    return std::span<const std::uint8_t, kSeedBytes>(bytes.data(), kSeedBytes);
}

// Deleting an absent entry counts as success, so a delete can be repeated.
VaultCode delete_entry(CredentialStore& store, const CredentialEntry& entry) {
    return store.remove(entry.target_name) == StoreOutcome::Failed ? VaultCode::StoreFailed : VaultCode::Success;
}

// The 32 bytes a text to sign stands for; false when it is not their canonical base64url.
bool decode_signing_input(std::string_view text, std::vector<std::uint8_t>& message) {
    auto decoded = core::base64url_decode(text);
    if (!decoded) return false;
    message = std::move(*decoded);
    return message.size() == kSeedBytes;
}

}  // namespace

// The text is the prefix, the seed in base64url, a colon and then the token or nothing. The code
// tells which part failed: StoreFailed for the encoding, the prefix or a missing colon,
// MalformedKey for the seed, MalformedToken for the token.
Result<ConnectionRecord, VaultCode> parse_connection_record(std::span<const std::uint8_t> secret) {
    core::Wiped<std::string> text;
    if (!decode_utf16le(secret, text.get())) return VaultCode::StoreFailed;
    const std::string_view record = text.get();
    if (!record.starts_with(kConnectionRecordPrefix)) return VaultCode::StoreFailed;
    const std::string_view rest = record.substr(kConnectionRecordPrefix.size());
    // The first colon ends the seed, since base64url has no colon; a later one falls into the
    // token text and is left to the token check.
    const std::size_t colon = rest.find(':');
    if (colon == std::string_view::npos) return VaultCode::StoreFailed;

    SecretBytes seed;
    // A failed decode leaves the seed empty, so the size test below catches bad text and a wrong
    // length alike.
    if (auto decoded = core::base64url_decode(rest.substr(0, colon))) seed.get() = std::move(*decoded);
    if (seed.get().size() != kSeedBytes) return VaultCode::MalformedKey;

    std::optional<core::SecretText> token;
    const std::string_view token_text = rest.substr(colon + 1);
    if (!token_text.empty()) {
        if (!is_connection_refresh_token(token_text)) return VaultCode::MalformedToken;
        token.emplace(std::string(token_text));
    }
    return ConnectionRecord{SigningKey::from_seed(as_seed(seed.get())), std::move(token)};
}

// An absent entry is a successful but empty result, so callers must test the result first and then
// the optional inside it.
Result<std::optional<ConnectionRecord>, VaultCode> load_connection_record(CredentialStore& store) {
    SecretBytes secret;
    switch (store.read(kConnectionRecordEntry.target_name, secret.get())) {
        case StoreOutcome::Success: break;
        case StoreOutcome::NotFound: return std::optional<ConnectionRecord>{};
        case StoreOutcome::Failed: return VaultCode::StoreFailed;
    }
    auto record = parse_connection_record(secret.get());
    if (!record) return record.error();
    return std::optional<ConnectionRecord>{std::move(*record)};
}

// Replaces the whole record, so passing no token drops one stored before. The token's shape is not
// checked here: a malformed one would be saved and then fail the next parse, so callers check it
// first.
VaultCode save_connection_record(CredentialStore& store, const SigningKey& device_key,
                                 std::optional<std::string_view> refresh_token) {
    const core::Wiped<std::string> key_text{core::base64url_encode(device_key.seed())};
    core::Wiped<std::string> record;
    // Sized before the first secret byte goes in, so no reallocation leaves a copy behind.
    record.get().reserve(kConnectionRecordPrefix.size() + key_text.get().size() + 1 +
                         (refresh_token ? refresh_token->size() : 0));
    record.get().append(kConnectionRecordPrefix).append(key_text.get()).append(":");
    if (refresh_token) record.get().append(*refresh_token);
    // UTF-16 takes two bytes for each ASCII character, so an ASCII record reaches the store's
    // limit of 2560 bytes at no more than 1280 characters; a refusal by the store comes back as
    // StoreFailed.
    const SecretBytes secret{encode_utf16le(record.get())};
    return store.write(kConnectionRecordEntry, secret.get()) == StoreOutcome::Success ? VaultCode::Success
                                                                                      : VaultCode::StoreFailed;
}

// The key and the token go together, as they share one entry.
VaultCode delete_connection_record(CredentialStore& store) { return delete_entry(store, kConnectionRecordEntry); }

// A record without a token and no record at all give the same empty optional.
Result<std::optional<core::SecretText>, VaultCode> read_connection_refresh_token(CredentialStore& store) {
    auto record = load_connection_record(store);
    if (!record) return record.error();
    if (!record->has_value()) return std::optional<core::SecretText>{};
    return std::move((*record)->refresh_token);
}

// A malformed record is an error here, not false.
Result<bool, VaultCode> has_connection_refresh_token(CredentialStore& store) {
    const auto token = read_connection_refresh_token(store);
    if (!token) return token.error();
    return token->has_value();
}

// The shape is checked before the store is touched. A token can only join an existing record:
// without one the result is StoreFailed, and no key is made for it.
VaultCode store_connection_refresh_token(CredentialStore& store, std::string_view refresh_token) {
    if (!is_connection_refresh_token(refresh_token)) return VaultCode::MalformedToken;
    const auto record = load_connection_record(store);
    if (!record) return record.error();
    if (!record->has_value()) return VaultCode::StoreFailed;
    return save_connection_record(store, (*record)->device_key, refresh_token);
}

// Writes over any stored record with a new seed and no token. The public key is returned only
// after the save succeeded, so the caller never gets a key that was not stored.
Result<std::string, VaultCode> create_connection_record(CredentialStore& store) {
    Seed seed;
    if (!draw_random_seed(seed.get())) return VaultCode::StoreFailed;
    const SigningKey key = SigningKey::from_seed(seed.get());
    if (const VaultCode saved = save_connection_record(store, key, std::nullopt); saved != VaultCode::Success) {
        return saved;
    }
    return key.public_key_base64url();
}

// Whether the stored record is malformed is judged from the very bytes read, never from a second
// read: a store that fails once must not turn a valid connection into a fresh key without a token.
Result<std::string, VaultCode> ensure_connection_device_key(CredentialStore& store) {
    SecretBytes secret;
    switch (store.read(kConnectionRecordEntry.target_name, secret.get())) {
        case StoreOutcome::Success: break;
        case StoreOutcome::NotFound: return create_connection_record(store);
        case StoreOutcome::Failed: return VaultCode::StoreFailed;
    }
    const auto record = parse_connection_record(secret.get());
    // Every parse error leads here, a malformed token included, so the old seed is then replaced
    // along with it.
    if (!record) return create_connection_record(store);
    return record->device_key.public_key_base64url();
}

// The input is decoded before the store is read, so bad text costs no store call. The signature
// covers the decoded bytes, not the text.
Result<std::string, VaultCode> sign_with_connection_key(CredentialStore& store, std::string_view text) {
    SecretBytes message;
    if (!decode_signing_input(text, message.get())) return VaultCode::MalformedSigningInput;
    const auto record = load_connection_record(store);
    if (!record) return record.error();
    if (!record->has_value()) return VaultCode::StoreFailed;
    return (*record)->device_key.sign_base64url(message.get());
}

// Unlike the connection key, a stored pairing seed of the wrong size is reported as MalformedKey
// and left in place, not replaced.
Result<std::string, VaultCode> ensure_pairing_device_key(CredentialStore& store) {
    {
        SecretBytes existing;
        switch (store.read(kPairingKeyEntry.target_name, existing.get())) {
            case StoreOutcome::Success:
                if (existing.get().size() != kSeedBytes) return VaultCode::MalformedKey;
                break;
            case StoreOutcome::NotFound: {
                Seed seed;
                if (!draw_random_seed(seed.get())) return VaultCode::StoreFailed;
                if (store.write(kPairingKeyEntry, seed.get()) != StoreOutcome::Success) return VaultCode::StoreFailed;
                break;
            }
            case StoreOutcome::Failed: return VaultCode::StoreFailed;
        }
    }
    // The key is read back even when it was just written, so the public key returned belongs to
    // the seed the store really gives out.
    const auto key = load_pairing_signing_key(store);
    if (!key) return key.error();
    return key->public_key_base64url();
}

// An absent entry is StoreFailed here, as creating the key is left to ensure_pairing_device_key.
Result<SigningKey, VaultCode> load_pairing_signing_key(CredentialStore& store) {
    SecretBytes seed;
    if (store.read(kPairingKeyEntry.target_name, seed.get()) != StoreOutcome::Success) return VaultCode::StoreFailed;
    if (seed.get().size() != kSeedBytes) return VaultCode::MalformedKey;
    return SigningKey::from_seed(as_seed(seed.get()));
}

Result<std::string, VaultCode> sign_with_pairing_key(CredentialStore& store, std::string_view text) {
    SecretBytes message;
    if (!decode_signing_input(text, message.get())) return VaultCode::MalformedSigningInput;
    const auto key = load_pairing_signing_key(store);
    if (!key) return key.error();
    return key->sign_base64url(message.get());
}

Result<std::optional<core::SecretText>, VaultCode> read_pairing_refresh_token(CredentialStore& store) {
    SecretBytes secret;
    switch (store.read(kPairingRefreshTokenEntry.target_name, secret.get())) {
        case StoreOutcome::Success: break;
        case StoreOutcome::NotFound: return std::optional<core::SecretText>{};
        case StoreOutcome::Failed: return VaultCode::StoreFailed;
    }
    const std::string_view text(reinterpret_cast<const char*>(secret.get().data()), secret.get().size());
    // The stored bytes become text unconverted, so their encoding and shape are both checked
    // before they are handed out as a token.
    if (!core::is_valid_utf8(text) || !is_pairing_refresh_token(text)) return VaultCode::MalformedToken;
    return std::optional<core::SecretText>{core::SecretText(std::string(text))};
}

// The token has its own entry, so it is replaced without loading or rewriting the pairing key.
VaultCode store_pairing_refresh_token(CredentialStore& store, std::string_view refresh_token) {
    if (!is_pairing_refresh_token(refresh_token)) return VaultCode::MalformedToken;
    return store.write(kPairingRefreshTokenEntry, core::as_bytes(refresh_token)) == StoreOutcome::Success
               ? VaultCode::Success
               : VaultCode::StoreFailed;
}

// The pairing key stays in its own entry, so a later token can be stored beside the same key.
VaultCode delete_pairing_refresh_token(CredentialStore& store) {
    return delete_entry(store, kPairingRefreshTokenEntry);
}

}  // namespace tavra::vault
