#pragma once

// minisign's key and signature files, and the check of a signed file against a public key.
//
//   public key file:  "untrusted comment: ..." LF, base64 of "Ed" + key id (8) + Ed25519 key (32) LF
//   signature file:   "untrusted comment: ..." LF,
//                     base64 of algorithm (2) + key id (8) + signature (64) LF,
//                     "trusted comment: " text LF,
//                     base64 of the global signature (64) over signature + trusted comment text LF
// The algorithm "Ed" signs the file itself, "ED" its BLAKE2b-512 digest (minisign's default).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tavra::updater {

using MinisignKeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
    MinisignKeyId key_id{};
    std::array<std::uint8_t, 32> key{};
};

enum class SignatureAlgorithm : std::uint8_t {
    Plain,      // "Ed": the signature is over the file's bytes
    Prehashed,  // "ED": the signature is over the file's BLAKE2b-512 digest
};

struct MinisignSignature {
    SignatureAlgorithm algorithm = SignatureAlgorithm::Prehashed;
    MinisignKeyId key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};
};

enum class SignatureFailure : std::uint8_t {
    MalformedKey,        // not the base64 of a minisign public-key file
    MalformedSignature,  // not the base64 of a minisign signature file, or an unknown algorithm
    OtherKey,            // signed with a key whose id is not the configured key's
    FileNotSigned,       // the signature does not verify over the file
    CommentNotSigned,    // the trusted comment was not signed with the key
};

// `text`: the standard base64 of the whole file, with or without padding.
[[nodiscard]] Result<MinisignPublicKey, SignatureFailure> read_minisign_public_key(std::string_view text);
[[nodiscard]] Result<MinisignSignature, SignatureFailure> read_minisign_signature(std::string_view text);

// Checks the key id, the signature over `file` and the global signature over the trusted comment.
[[nodiscard]] Result<void, SignatureFailure> verify_minisign(const MinisignPublicKey& key,
                                                             const MinisignSignature& signature,
                                                             std::span<const std::uint8_t> file);

// The version the trusted comment says the file was signed for: its tab-separated field
// "version:<version>"; nothing when it names none.
[[nodiscard]] std::optional<std::string_view> signed_version(const MinisignSignature& signature) noexcept;

[[nodiscard]] std::string_view signature_failure_text(SignatureFailure failure) noexcept;

}  // namespace tavra::updater
