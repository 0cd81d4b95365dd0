/*
 * Hashes bytes with libsodium's SHA-256 and can give the digest as text.
 */
#include "core/digest.hpp"

#include <sodium.h>

#include "core/base64.hpp"
#include "core/wipe.hpp"

namespace tavra::core {

Sha256Digest sha256(std::span<const std::uint8_t> bytes) noexcept {
    Sha256Digest out{};
    crypto_hash_sha256(out.data(), bytes.data(), bytes.size());
    return out;
}

std::string sha256_base64url(std::span<const std::uint8_t> bytes) {
    Sha256Digest digest = sha256(bytes);
    std::string text = base64url_encode(digest);
    // The binary digest is wiped once encoded; the returned text is not.
    wipe(digest);
    return text;
}

}  // namespace tavra::core
