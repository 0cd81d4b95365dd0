/*
 * Derives an Ed25519 key pair from a 32-byte seed through libsodium and signs with it, giving the
 * public key and signatures out as base64url text. A new key takes two steps: draw_random_seed
 * fills a seed, then from_seed derives the pair. The same seed gives the same pair, so keeping the
 * seed is enough to rebuild the key.
 */
#include "secure_vault/signing_key.hpp"

#include <sodium.h>

#include "core/base64.hpp"
#include "core/wipe.hpp"

namespace tavra::vault {

// The C calls below write through bare pointers, so a size that differs from the header's arrays
// must stop the build.
static_assert(crypto_sign_SEEDBYTES == kSeedBytes);
static_assert(crypto_sign_SECRETKEYBYTES == 64 && crypto_sign_PUBLICKEYBYTES == 32 && crypto_sign_BYTES == 64);

SigningKey SigningKey::from_seed(std::span<const std::uint8_t, kSeedBytes> seed) noexcept {
    // Only prepares the library (CPU feature detection); key derivation cannot fail.
    [[maybe_unused]] const int prepared = sodium_init();
    SigningKey key;
    crypto_sign_seed_keypair(key.public_key_.data(), key.secret_key_.data(), seed.data());
    return key;
}

SigningKey::SigningKey(SigningKey&& other) noexcept : secret_key_(other.secret_key_), public_key_(other.public_key_) {
    core::wipe(other.secret_key_);
}

SigningKey& SigningKey::operator=(SigningKey&& other) noexcept {
    // Without this test a self-move would wipe the only copy of the secret.
    if (this != &other) {
        secret_key_ = other.secret_key_;
        public_key_ = other.public_key_;
        core::wipe(other.secret_key_);
    }
    return *this;
}

SigningKey::~SigningKey() { core::wipe(secret_key_); }

std::span<const std::uint8_t, kSeedBytes> SigningKey::seed() const noexcept {
    // libsodium puts the seed in the first 32 of the 64 secret bytes. The span points into this
    // key and must not outlive it.
    return std::span<const std::uint8_t, kSeedBytes>(secret_key_.data(), kSeedBytes);
}

std::string SigningKey::public_key_base64url() const { return core::base64url_encode(public_key_); }

std::string SigningKey::sign_base64url(std::span<const std::uint8_t> message) const {
    core::Wiped<std::array<std::uint8_t, crypto_sign_BYTES>> signature;
    crypto_sign_detached(signature.get().data(), nullptr, message.data(), message.size(), secret_key_.data());
    return core::base64url_encode(signature.get());
}

bool draw_random_seed(std::span<std::uint8_t, kSeedBytes> seed) noexcept {
    // A result of 1 means the library was already initialised, so only a negative one is a
    // failure.
    if (sodium_init() < 0) return false;
    randombytes_buf(seed.data(), seed.size());
    return true;
}

}  // namespace tavra::vault
