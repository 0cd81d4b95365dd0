/*
 * Exercises the credential vault on top of the in-memory store, covering a connection record that
 * holds key and token in one text entry, and a pairing key and pairing token kept in two separate
 * entries. Tests seed an entry directly or let the vault create it, call the vault, then look at
 * the raw stored bytes with peek. That last step matters because the contract includes what stays
 * in the store after an error. Failure switches and the call counter show in which order the vault
 * validates, reads and writes. Each store is local to its test or loop pass.
 */
#include "secure_vault/credential_vault.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include "vault_test_support.hpp"

namespace tavra::vault {
namespace {

using namespace testing;

// A 43-character text of 32 bytes, as the service's challenges and token digests are.
const std::string kChallenge = base64url_of_hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");

// Texts that are not the canonical base64url of exactly 32 bytes.
std::vector<std::string> bad_signing_inputs() {
    // 32 bytes are 256 bits, and 43 characters carry 258, so the last character has two spare bits
    // that must be zero. Several rows keep the right length of 43 and differ only in such a
    // detail, so a length check alone would not refuse them.
    return {
        "",
        kChallenge.substr(0, 42),                                // 31 bytes
        kChallenge + "A",                                        // a lone character in the last group
        kChallenge.substr(0, 42) + "B",                          // non-zero spare bits in the last character
        kChallenge + "=",                                        // padding
        kChallenge.substr(0, 40) + "+/A",                        // the standard alphabet
        kChallenge.substr(0, 20) + " " + kChallenge.substr(21),  // white space
        base64url_of_hex("00010203040506070809"),                // 10 bytes
    };
}

// Checks a signature independently of the vault, from the texts the caller sees. The size test
// must come before the libsodium call, which takes no signature length and reads 64 bytes. That
// call returns 0 for a valid signature.
bool verifies(std::string_view signature_text, std::string_view message_text, std::string_view public_hex) {
    const auto signature = core::base64url_decode(signature_text);
    const auto message = core::base64url_decode(message_text);
    const auto public_key = from_hex(public_hex);
    return signature && message && signature->size() == 64 &&
           crypto_sign_verify_detached(signature->data(), message->data(), message->size(), public_key.data()) == 0;
}

// --- authorization record ---

TEST(ConnectionRecord, NoRecordAtAll) {
    MemoryCredentialStore store;
    const auto loaded = load_connection_record(store);
    // An absent record is a successful load holding an empty optional, which keeps it distinct
    // from a store that failed.
    ASSERT_TRUE(loaded.ok());
    EXPECT_FALSE(loaded->has_value());
    EXPECT_EQ(has_connection_refresh_token(store).value(), false);
    EXPECT_FALSE(read_connection_refresh_token(store).value().has_value());
    EXPECT_EQ(store_connection_refresh_token(store, "short"), VaultCode::MalformedToken);  // shape first
    // A well-formed token cannot be stored without a record, since there is no key to keep beside
    // it; only ensure_connection_device_key starts a record.
    EXPECT_EQ(store_connection_refresh_token(store, connection_token()), VaultCode::StoreFailed);
    EXPECT_EQ(sign_with_connection_key(store, "!").error(), VaultCode::MalformedSigningInput);
    EXPECT_EQ(sign_with_connection_key(store, kChallenge).error(), VaultCode::StoreFailed);
    // Deleting what is not there counts as success, so the call can be repeated.
    EXPECT_EQ(delete_connection_record(store), VaultCode::Success);
    // None of the refused calls above left a partial record behind.
    EXPECT_FALSE(store.peek(kConnectionRecordEntry.target_name).has_value());
}

TEST(ConnectionRecord, EnsureMakesOneKeyAndKeepsIt) {
    MemoryCredentialStore store;
    const auto made = ensure_connection_device_key(store);
    ASSERT_TRUE(made.ok());
    // The caller gets the public key, 32 bytes as 43 base64url characters, not the stored private
    // seed.
    EXPECT_EQ(made->size(), 43u);

    // Written as the UTF-16LE text secret of the named entry: 54 characters ending with the colon.
    const auto secret = store.peek(kConnectionRecordEntry.target_name);
    ASSERT_TRUE(secret.has_value());
    // The prefix takes 10 characters, the key 43 and the colon 1, which makes 54; at two bytes
    // each that is 108.
    EXPECT_EQ(secret->size(), 108u);
    // The text is ASCII, so in little-endian order the second byte of each code unit is zero.
    for (std::size_t i = 1; i < secret->size(); i += 2) EXPECT_EQ((*secret)[i], 0) << i;
    const std::string text = record_text(store);
    EXPECT_EQ(text.size(), 54u);
    EXPECT_TRUE(text.starts_with("vorn-v2:1:"));
    EXPECT_EQ(text.back(), ':');
    EXPECT_EQ(store.user_name_of(kConnectionRecordEntry.target_name), "secure-connection-v2");
    EXPECT_EQ(kConnectionRecordEntry.target_name, "secure-connection-v2.com.quorvane.vorn.desktop.v2");

    // The second call must find the stored key. A new one here would silently change the device's
    // identity.
    EXPECT_EQ(ensure_connection_device_key(store).value(), *made);
    EXPECT_EQ(record_text(store), text);
    EXPECT_FALSE(has_connection_refresh_token(store).value());
}

TEST(ConnectionRecord, EnsureGivesTheStoredKey) {
    MemoryCredentialStore store;
    // Seeds the record with a known private seed, so the expected public key is a fixed value
    // instead of one the vault made up.
    put_record_text(store, record_of(kSeed1Hex, ""));
    EXPECT_EQ(ensure_connection_device_key(store).value(), base64url_of_hex(kPublic1Hex));
}

TEST(ConnectionRecord, StoringATokenKeepsTheKey) {
    MemoryCredentialStore store;
    const std::string key = ensure_connection_device_key(store).value();
    const std::string before = record_text(store);

    ASSERT_EQ(store_connection_refresh_token(store, connection_token('a')), VaultCode::Success);
    const std::string after = record_text(store);
    // The 54 characters of the record without a token plus a token of 52 give 106.
    EXPECT_EQ(after.size(), 106u);
    // The first 53 characters are prefix and key (10 + 43). Index 53 is the separating colon, so
    // the token starts at 54.
    EXPECT_EQ(after.substr(0, 53), before.substr(0, 53));
    EXPECT_EQ(after.substr(54), connection_token('a'));

    // A second token replaces the first; appending it would make a record of the wrong length.
    ASSERT_EQ(store_connection_refresh_token(store, connection_token('b')), VaultCode::Success);
    EXPECT_EQ(read_connection_refresh_token(store).value()->view(), connection_token('b'));
    EXPECT_TRUE(has_connection_refresh_token(store).value());
    EXPECT_EQ(ensure_connection_device_key(store).value(), key);
}

TEST(ConnectionRecord, WellFormedRecordsLoad) {
    MemoryCredentialStore store;
    put_record_text(store, record_of(kSeed1Hex, connection_token('Z')));
    const auto loaded = load_connection_record(store);
    ASSERT_TRUE(loaded.ok());
    // Two layers are checked before use: the load succeeded, and it found a record.
    ASSERT_TRUE(loaded->has_value());
    EXPECT_EQ((*loaded)->device_key.public_key_base64url(), base64url_of_hex(kPublic1Hex));
    EXPECT_EQ((*loaded)->refresh_token->view(), connection_token('Z'));

    // Nothing after the last colon means a record without a token, which is valid and not a
    // malformed token.
    put_record_text(store, record_of(kSeed1Hex, ""));
    const auto without = load_connection_record(store);
    ASSERT_TRUE(without.ok());
    ASSERT_TRUE(without->has_value());
    EXPECT_FALSE((*without)->refresh_token.has_value());
    EXPECT_FALSE(read_connection_refresh_token(store).value().has_value());
}

// Every authorization operation fails with the record's code, and none repairs or replaces it.
TEST(ConnectionRecord, MalformedRecordsGiveTheirCode) {
    const std::string key = base64url_of_hex(kSeed1Hex);
    const std::string prefix = "vorn-v2:1:";
    // Flip spare bits of the last character: "A" ends in 0000, "B" in 0001.
    std::string key_spare_bits = key.substr(0, 42) + (key[42] == 'B' ? 'C' : 'B');
    // Guards the table below: if the decoder accepted the altered key, the spare-bits row would no
    // longer test a malformed key.
    ASSERT_FALSE(core::base64url_decode(key_spare_bits).has_value());
    struct Case {
        const char* name;
        std::string text;
        VaultCode code;
    };
    // The parts are judged from left to right. A damaged prefix or a missing colon after the key
    // gives StoreFailed, then the key is checked, then the token, as the row with both a bad key
    // and a bad token shows. The token with a colon has the right length, 51 + 1 = 52, so it must
    // fail for its character.
    const Case cases[] = {
        {"empty", "", VaultCode::StoreFailed},
        {"prefix cut short", "vorn-v2:1", VaultCode::StoreFailed},
        {"other version", "vorn-v2:2:" + key + ":", VaultCode::StoreFailed},
        {"upper-case prefix", "VORN-v2:1:" + key + ":", VaultCode::StoreFailed},
        {"no colon after key", prefix + key, VaultCode::StoreFailed},
        {"empty key", prefix + ":", VaultCode::MalformedKey},
        {"key of 42 characters", prefix + key.substr(0, 42) + ":", VaultCode::MalformedKey},
        {"key of 44 characters", prefix + key + "A:", VaultCode::MalformedKey},
        {"key ending in =", prefix + key.substr(0, 42) + "=:", VaultCode::MalformedKey},
        {"padded key", prefix + key + "=:", VaultCode::MalformedKey},
        {"key with spare bits", prefix + key_spare_bits + ":", VaultCode::MalformedKey},
        {"key of 48 bytes", prefix + base64url_of_hex(std::string(96, 'a')) + ":", VaultCode::MalformedKey},
        {"bad key before bad token", prefix + key.substr(0, 42) + ":x", VaultCode::MalformedKey},
        {"token with a colon", prefix + key + ":" + connection_token().substr(0, 51) + ":", VaultCode::MalformedToken},
        {"token of 51", prefix + key + ":" + connection_token().substr(0, 51), VaultCode::MalformedToken},
        {"token of 53", prefix + key + ":" + connection_token() + "a", VaultCode::MalformedToken},
        {"pairing token", prefix + key + ":" + pairing_token() + "a", VaultCode::MalformedToken},
        {"token with =", prefix + key + ":" + connection_token().substr(0, 51) + "=", VaultCode::MalformedToken},
        {"non-ASCII token", prefix + key + ":" + connection_token().substr(0, 50) + "\xC3\xA9",
         VaultCode::MalformedToken},
    };
    // Each row gets a fresh store, because the last step of the pass overwrites the record.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryCredentialStore store;
        put_record_text(store, c.text);
        EXPECT_EQ(load_connection_record(store).error(), c.code);
        EXPECT_EQ(has_connection_refresh_token(store).error(), c.code);
        EXPECT_EQ(read_connection_refresh_token(store).error(), c.code);
        EXPECT_EQ(sign_with_connection_key(store, kChallenge).error(), c.code);
        // Storing a good token must not paper over a bad record: the write is refused with the
        // record's own code.
        EXPECT_EQ(store_connection_refresh_token(store, connection_token()), c.code);
        // Compared before the key is renewed below, so it proves that the five calls above left
        // the damaged text as it was.
        EXPECT_EQ(record_text(store), c.text);
        // Only a new login's key replaces it: a fresh key in a record without token.
        const auto fresh = ensure_connection_device_key(store);
        // Unlike the calls above, ensure_connection_device_key treats a malformed record as
        // replaceable and writes a new one of 54 characters, dropping whatever token text was
        // there.
        ASSERT_TRUE(fresh.ok());
        EXPECT_EQ(record_text(store).size(), 54u);
        EXPECT_EQ(load_connection_record(store).value()->device_key.public_key_base64url(), *fresh);
    }
}

TEST(ConnectionRecord, SecretsThatAreNotUtf16GiveStoreFailure) {
    // These fail while the bytes are turned into text, before a prefix, key or token can be looked
    // at, so they share the store's code. The 109 bytes are one more than the 108 of a record
    // without a token.
    const std::vector<std::vector<std::uint8_t>> secrets = {
        {0x76},                                // odd length
        std::vector<std::uint8_t>(109, 0x41),  // odd length, record-sized
        {0x76, 0x00, 0x00, 0xDC},              // unpaired low surrogate
        {0x76, 0x00, 0x3D, 0xD8},              // high surrogate at the end
    };
    for (const auto& secret : secrets) {
        MemoryCredentialStore store;
        store.put(kConnectionRecordEntry.target_name, secret);
        EXPECT_EQ(load_connection_record(store).error(), VaultCode::StoreFailed);
        // The undecodable bytes stay in place; loading does not clean them up.
        EXPECT_EQ(store.peek(kConnectionRecordEntry.target_name), secret);
    }
}

TEST(ConnectionRecord, StoreFailures) {
    {
        MemoryCredentialStore store;
        put_record_text(store, record_of(kSeed1Hex, connection_token()));
        // With reads failing, the vault cannot tell whether a record exists. Even
        // ensure_connection_device_key must then give up, since making a key could overwrite a
        // good one.
        store.fail_reads(true);
        EXPECT_EQ(load_connection_record(store).error(), VaultCode::StoreFailed);
        EXPECT_EQ(has_connection_refresh_token(store).error(), VaultCode::StoreFailed);
        EXPECT_EQ(ensure_connection_device_key(store).error(), VaultCode::StoreFailed);
        EXPECT_EQ(sign_with_connection_key(store, kChallenge).error(), VaultCode::StoreFailed);
        EXPECT_EQ(store_connection_refresh_token(store, connection_token('b')), VaultCode::StoreFailed);
    }
    {
        // A new key that cannot be saved is dropped: nothing is stored and no key is handed out.
        MemoryCredentialStore store;
        store.fail_writes(true);
        EXPECT_EQ(ensure_connection_device_key(store).error(), VaultCode::StoreFailed);
        EXPECT_FALSE(store.peek(kConnectionRecordEntry.target_name).has_value());
    }
    {
        // The write after the read fails: the old record stays whole.
        MemoryCredentialStore store;
        const std::string text = record_of(kSeed1Hex, connection_token('a'));
        put_record_text(store, text);
        // Storing a token first reads the record to keep its key, which is call 1, and then writes
        // the new text, which is call 2.
        store.fail_call_number(2);
        EXPECT_EQ(store_connection_refresh_token(store, connection_token('b')), VaultCode::StoreFailed);
        EXPECT_EQ(record_text(store), text);
    }
    {
        MemoryCredentialStore store;
        put_record_text(store, record_of(kSeed1Hex, ""));
        // A delete that failed is reported and the record remains, so a caller can try again, as
        // the second half does.
        store.fail_deletes(true);
        EXPECT_EQ(delete_connection_record(store), VaultCode::StoreFailed);
        EXPECT_TRUE(store.peek(kConnectionRecordEntry.target_name).has_value());
        store.fail_deletes(false);
        EXPECT_EQ(delete_connection_record(store), VaultCode::Success);
        EXPECT_FALSE(store.peek(kConnectionRecordEntry.target_name).has_value());
    }
}

TEST(ConnectionRecord, SignsTheDecodedBytesWithTheRecordKey) {
    MemoryCredentialStore store;
    put_record_text(store, record_of(kSeed1Hex, connection_token()));
    const auto signature = sign_with_connection_key(store, kChallenge);
    ASSERT_TRUE(signature.ok());
    // An Ed25519 signature has 64 bytes, or 512 bits; at 6 bits a character that takes 86
    // characters without padding.
    EXPECT_EQ(signature->size(), 86u);
    // verifies decodes the challenge first, so this passes only if the vault signed the 32 bytes
    // and not their text.
    EXPECT_TRUE(verifies(*signature, kChallenge, kPublic1Hex));
    EXPECT_EQ(sign_with_connection_key(store, kChallenge).value(), *signature);  // deterministic

    // A record without token signs too.
    put_record_text(store, record_of(kSeed1Hex, ""));
    // The same signature as before shows that the token has no part in signing.
    EXPECT_EQ(sign_with_connection_key(store, kChallenge).value(), *signature);
}

TEST(ConnectionRecord, RefusesBadSigningInputBeforeTouchingTheStore) {
    MemoryCredentialStore store;
    put_record_text(store, record_of(kSeed1Hex, ""));
    for (const auto& text : bad_signing_inputs()) {
        EXPECT_EQ(sign_with_connection_key(store, text).error(), VaultCode::MalformedSigningInput) << text;
        EXPECT_EQ(sign_with_pairing_key(store, text).error(), VaultCode::MalformedSigningInput) << text;
    }
    // Input is checked before the store is asked, for both keys. Seeding the record is not counted
    // as a call, so the expected count is exactly zero.
    EXPECT_EQ(store.call_count(), 0u);
}

// --- device pairing key ---

TEST(PairingKey, MadeOnceAsRawSeed) {
    MemoryCredentialStore store;
    const auto made = ensure_pairing_device_key(store);
    ASSERT_TRUE(made.ok());
    EXPECT_EQ(made->size(), 43u);
    const auto seed = store.peek(kPairingKeyEntry.target_name);
    ASSERT_TRUE(seed.has_value());
    // The pairing entry holds the bare 32-byte seed, without the prefix and UTF-16 text of the
    // connection record.
    EXPECT_EQ(seed->size(), 32u);
    EXPECT_EQ(store.user_name_of(kPairingKeyEntry.target_name), "device-ed25519-private-v1");
    EXPECT_EQ(kPairingKeyEntry.target_name, "device-ed25519-private-v1.com.quorvane.vorn.desktop.v1");

    EXPECT_EQ(ensure_pairing_device_key(store).value(), *made);
    EXPECT_EQ(store.peek(kPairingKeyEntry.target_name), seed);
    // Loading the key for signing derives the same public key that was handed out when it was
    // made.
    EXPECT_EQ(load_pairing_signing_key(store).value().public_key_base64url(), *made);
}

TEST(PairingKey, StoredSeedSignsAsRfc8032) {
    MemoryCredentialStore store;
    // A known seed placed directly in the store ties the result to a fixed public key, which a
    // generated key could not do.
    store.put(kPairingKeyEntry.target_name, from_hex(kSeed2Hex));
    EXPECT_EQ(ensure_pairing_device_key(store).value(), base64url_of_hex(kPublic2Hex));
    const auto signature = sign_with_pairing_key(store, kChallenge);
    ASSERT_TRUE(signature.ok());
    EXPECT_TRUE(verifies(*signature, kChallenge, kPublic2Hex));
}

TEST(PairingKey, WrongLengthIsMalformedAndKept) {
    // Length 0 is an entry that exists but is empty. It counts as malformed, not as absent, so no
    // new key is made for it.
    for (const std::size_t length : {0u, 31u, 33u, 64u}) {
        SCOPED_TRACE(length);
        MemoryCredentialStore store;
        const std::vector<std::uint8_t> bad(length, 7);
        store.put(kPairingKeyEntry.target_name, bad);
        EXPECT_EQ(ensure_pairing_device_key(store).error(), VaultCode::MalformedKey);
        EXPECT_EQ(load_pairing_signing_key(store).error(), VaultCode::MalformedKey);
        EXPECT_EQ(sign_with_pairing_key(store, kChallenge).error(), VaultCode::MalformedKey);
        // In contrast to the connection record, ensure_pairing_device_key does not replace a
        // malformed key; the stored bytes stay until something else removes them.
        EXPECT_EQ(store.peek(kPairingKeyEntry.target_name), bad);
    }
}

TEST(PairingKey, AbsentKeyAndStoreFailures) {
    {
        MemoryCredentialStore store;
        // Loading and signing never create a key. With no entry they fail, and only
        // ensure_pairing_device_key makes one.
        EXPECT_EQ(load_pairing_signing_key(store).error(), VaultCode::StoreFailed);
        EXPECT_EQ(sign_with_pairing_key(store, kChallenge).error(), VaultCode::StoreFailed);
    }
    {
        MemoryCredentialStore store;
        store.fail_reads(true);
        EXPECT_EQ(ensure_pairing_device_key(store).error(), VaultCode::StoreFailed);
        EXPECT_EQ(store.call_count(), 1u);  // a failed read never leads to a new key
    }
    {
        MemoryCredentialStore store;
        store.fail_writes(true);
        EXPECT_EQ(ensure_pairing_device_key(store).error(), VaultCode::StoreFailed);
        // The key that could not be saved was not handed out either, so no caller holds a public
        // key whose seed is lost.
        EXPECT_FALSE(store.peek(kPairingKeyEntry.target_name).has_value());
    }
    {
        // The second read, after the key was written, fails.
        MemoryCredentialStore store;
        // Making a key takes three calls: a read that finds nothing, the write, and a read back.
        // Failing the third reports an error although the key is already stored.
        store.fail_call_number(3);
        EXPECT_EQ(ensure_pairing_device_key(store).error(), VaultCode::StoreFailed);
        EXPECT_TRUE(store.peek(kPairingKeyEntry.target_name).has_value());
    }
}

// --- device pairing refresh token ---

TEST(PairingToken, StoredAsRawBytesAndReadBack) {
    MemoryCredentialStore store;
    // No entry reads as success with an empty optional, as it does for the connection token.
    EXPECT_FALSE(read_pairing_refresh_token(store).value().has_value());
    ASSERT_EQ(store_pairing_refresh_token(store, pairing_token('q')), VaultCode::Success);
    // The token is stored as its plain bytes, one per character, not as UTF-16 text.
    EXPECT_EQ(store.peek(kPairingRefreshTokenEntry.target_name), bytes_of(pairing_token('q')));
    EXPECT_EQ(store.user_name_of(kPairingRefreshTokenEntry.target_name), "refresh-token-v1");
    EXPECT_EQ(kPairingRefreshTokenEntry.target_name, "refresh-token-v1.com.quorvane.vorn.desktop.v1");
    EXPECT_EQ(read_pairing_refresh_token(store).value()->view(), pairing_token('q'));

    EXPECT_EQ(delete_pairing_refresh_token(store), VaultCode::Success);
    EXPECT_FALSE(read_pairing_refresh_token(store).value().has_value());
    // The second delete finds nothing and still succeeds.
    EXPECT_EQ(delete_pairing_refresh_token(store), VaultCode::Success);
}

TEST(PairingToken, RefusesTokensOfAnotherShapeWithoutTouchingTheStore) {
    MemoryCredentialStore store;
    // Covers the other generation's token, one character too few, one too many, a different
    // prefix, a padding character at the end and the empty string.
    for (const std::string& token :
         {connection_token(), pairing_token().substr(0, 50), pairing_token() + "a",
          std::string("vrn_rt1:") + std::string(43, 'a'), pairing_token().substr(0, 50) + "=", std::string()}) {
        EXPECT_EQ(store_pairing_refresh_token(store, token), VaultCode::MalformedToken) << token;
    }
    // The shape is checked before the store is used, so a bad token can never overwrite a good
    // one.
    EXPECT_EQ(store.call_count(), 0u);
}

TEST(PairingToken, MalformedStoredTokensGiveThree) {
    // The same shape rule applies to what is read back, so bytes written by something else are not
    // returned as a token. The last row is an entry that exists with no bytes, which is malformed
    // and not absent.
    const std::vector<std::vector<std::uint8_t>> stored = {
        bytes_of(pairing_token().substr(0, 50) + "\xFF"),      // not UTF-8
        bytes_of(pairing_token().substr(0, 49) + "\xC3\xA9"),  // UTF-8 but not of the shape
        bytes_of(connection_token()),
        bytes_of(pairing_token().substr(0, 50)),
        {},
    };
    for (const auto& bytes : stored) {
        MemoryCredentialStore store;
        store.put(kPairingRefreshTokenEntry.target_name, bytes);
        EXPECT_EQ(read_pairing_refresh_token(store).error(), VaultCode::MalformedToken);
        // A malformed token is reported but not removed.
        EXPECT_EQ(store.peek(kPairingRefreshTokenEntry.target_name), bytes);
    }
}

TEST(PairingToken, StoreFailures) {
    MemoryCredentialStore store;
    // Seeded before the switches are set, so there is a good token that the failing calls could
    // damage.
    store.put(kPairingRefreshTokenEntry.target_name, bytes_of(pairing_token()));
    store.fail_reads(true);
    store.fail_writes(true);
    store.fail_deletes(true);
    EXPECT_EQ(read_pairing_refresh_token(store).error(), VaultCode::StoreFailed);
    EXPECT_EQ(store_pairing_refresh_token(store, pairing_token('b')), VaultCode::StoreFailed);
    EXPECT_EQ(delete_pairing_refresh_token(store), VaultCode::StoreFailed);
    // The old token is intact after the failed replacement and the failed delete.
    EXPECT_EQ(store.peek(kPairingRefreshTokenEntry.target_name), bytes_of(pairing_token()));
}

// The two generations never read each other's entries.
TEST(Entries, GenerationsAreIndependent) {
    MemoryCredentialStore store;
    const std::string connection_key = ensure_connection_device_key(store).value();
    ASSERT_EQ(store_connection_refresh_token(store, connection_token()), VaultCode::Success);
    const std::string pairing_key = ensure_pairing_device_key(store).value();
    ASSERT_EQ(store_pairing_refresh_token(store, pairing_token()), VaultCode::Success);
    // Two separately made keys must differ; equal ones would mean that both generations share a
    // seed.
    EXPECT_NE(connection_key, pairing_key);

    // Removes the connection entry only; the checks below show that the pairing key and token
    // survive it.
    ASSERT_EQ(delete_connection_record(store), VaultCode::Success);
    EXPECT_EQ(ensure_pairing_device_key(store).value(), pairing_key);
    EXPECT_EQ(read_pairing_refresh_token(store).value()->view(), pairing_token());
    // The key lived in the deleted record, so the next call makes a new one and the device shows a
    // different public key.
    EXPECT_NE(ensure_connection_device_key(store).value(), connection_key);  // forgetting drops the key
}

}  // namespace
}  // namespace tavra::vault
