/*
 * Reads minisign keys and signatures and checks a file's bytes against them with libsodium. Both
 * readers decode twice: the outer base64 gives the text of a whole file, and the base64 lines
 * inside it give fields of fixed size. verify_minisign works on the parsed results. signed_version
 * only reads the comment and checks nothing, so its answer counts only once verify_minisign has
 * succeeded for the same signature.
 */
#include "updater/minisign_signature.hpp"

#include <sodium.h>

#include <algorithm>
#include <vector>

namespace tavra::updater {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// Standard alphabet; padding as the text has it. Nothing for any other character.
std::optional<std::vector<std::uint8_t>> decode_standard_base64(std::string_view text) {
    // Padded base64 has a length divisible by 4, and unpadded text of such a length needs no
    // padding, so the length alone picks the variant. 74 bytes take 100 characters with padding
    // and 99 without.
    const int variant =
        text.size() % 4 == 0 ? sodium_base64_VARIANT_ORIGINAL : sodium_base64_VARIANT_ORIGINAL_NO_PADDING;
    // Room for the longest result, with the division rounding down: 99 characters give 24 * 3 + 3
    // = 75 bytes, enough for 74.
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    // With no characters to ignore and no end pointer, the whole text must be base64; a single
    // space or line feed makes the call fail.
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, nullptr, variant) !=
        0) {
        return std::nullopt;
    }
    bytes.resize(length);
    return bytes;
}

// The file's lines, each without its line feed (and a carriage return before it); the last line
// must end with a line feed too, though one without is taken.
std::vector<std::string_view> lines_of(std::string_view text) {
    // The views point into text, which must outlive them. A final line feed adds no empty line:
    // "a\nb\n" gives two lines, "a\nb\n\n" gives three.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// N comes from the target array. Nothing is checked here, so callers first make sure that bytes
// holds at least offset + N.
template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& out, const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), N, out.begin());
}

bool verifies(std::span<const std::uint8_t> signature, std::span<const std::uint8_t> message,
              const std::array<std::uint8_t, 32>& key) noexcept {
    // libsodium reads 64 bytes from the signature pointer whatever the span's size, so callers
    // must pass a full signature.
    return crypto_sign_verify_detached(signature.data(), message.data(), message.size(), key.data()) == 0;
}

}  // namespace

Result<MinisignPublicKey, SignatureFailure> read_minisign_public_key(std::string_view text) {
    const auto file = decode_standard_base64(text);
    if (!file) return SignatureFailure::MalformedKey;
    const auto lines = lines_of(std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
    // The count is tested first because lines[0] and lines[1] exist only then. An extra blank line
    // at the end is refused too.
    if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix)) return SignatureFailure::MalformedKey;
    const auto key_line = decode_standard_base64(lines[1]);
    // 42 is 2 bytes of algorithm, 8 of key id and 32 of key, which gives the offsets 2 and 10
    // below.
    if (!key_line || key_line->size() != 42 || (*key_line)[0] != 'E' || (*key_line)[1] != 'd') {
        return SignatureFailure::MalformedKey;
    }
    MinisignPublicKey key;
    copy_into(key.key_id, *key_line, 2);
    copy_into(key.key, *key_line, 10);
    return key;
}

Result<MinisignSignature, SignatureFailure> read_minisign_signature(std::string_view text) {
    const auto file = decode_standard_base64(text);
    if (!file) return SignatureFailure::MalformedSignature;
    const auto lines = lines_of(std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
    if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix)) {
        return SignatureFailure::MalformedSignature;
    }
    const auto signature_line = decode_standard_base64(lines[1]);
    const auto global_line = decode_standard_base64(lines[3]);
    // 74 is 2 + 8 + 64. The exact sizes are what keep the copies below within their bytes.
    if (!signature_line || signature_line->size() != 74 || !global_line || global_line->size() != 64) {
        return SignatureFailure::MalformedSignature;
    }
    MinisignSignature signature;
    // The two names differ only in the case of the second letter, so the comparison must stay
    // case-sensitive.
    const std::string_view algorithm(reinterpret_cast<const char*>(signature_line->data()), 2);
    if (algorithm == "Ed") {
        signature.algorithm = SignatureAlgorithm::Plain;
    } else if (algorithm == "ED") {
        signature.algorithm = SignatureAlgorithm::Prehashed;
    } else {
        return SignatureFailure::MalformedSignature;
    }
    copy_into(signature.key_id, *signature_line, 2);
    copy_into(signature.signature, *signature_line, 10);
    // The comment is kept exactly as written after its prefix, because the global signature is
    // checked over these bytes.
    signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
    copy_into(signature.global_signature, *global_line, 0);
    return signature;
}

Result<void, SignatureFailure> verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                                               std::span<const std::uint8_t> file) {
    // Compared first so that a different key is reported as such and not as a file that does not
    // match.
    if (signature.key_id != key.key_id) return SignatureFailure::OtherKey;
    // Declared outside the branch because signed_bytes may point into it until the check below.
    // The largest digest size is 64 bytes, which makes it BLAKE2b-512.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    std::span<const std::uint8_t> signed_bytes = file;
    if (signature.algorithm == SignatureAlgorithm::Prehashed) {
        crypto_generichash(digest.data(), digest.size(), file.data(), file.size(), nullptr, 0);
        signed_bytes = digest;
    }
    if (!verifies(signature.signature, signed_bytes, key.key)) return SignatureFailure::FileNotSigned;
    // The signature's 64 bytes come first, then the comment. This ties the comment to this
    // signature: one taken from another signed file fails.
    std::vector<std::uint8_t> global(signature.signature.begin(), signature.signature.end());
    global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    if (!verifies(signature.global_signature, global, key.key)) return SignatureFailure::CommentNotSigned;
    return {};
}

std::optional<std::string_view> signed_version(const MinisignSignature& signature) noexcept {
    constexpr std::string_view kVersionField = "version:";
    // The result is a view into the signature's comment and must not outlive it.
    std::string_view comment = signature.trusted_comment;
    while (!comment.empty()) {
        const std::size_t end = comment.find('\t');
        const std::string_view field = comment.substr(0, end);
        // The first matching field wins: "file:a.tar.gz\tversion:1.2.3" gives "1.2.3". A field of
        // just "version:" gives an empty view, not nothing.
        if (field.starts_with(kVersionField)) return field.substr(kVersionField.size());
        if (end == std::string_view::npos) break;
        comment.remove_prefix(end + 1);
    }
    return std::nullopt;
}

std::string_view signature_failure_text(SignatureFailure failure) noexcept {
    switch (failure) {
        case SignatureFailure::MalformedKey: return "the configured public key is not a minisign public key";
        case SignatureFailure::MalformedSignature: return "the signature is not a minisign signature";
        case SignatureFailure::OtherKey: return "the package was signed with another key";
        case SignatureFailure::FileNotSigned: return "the signature does not match the package";
        case SignatureFailure::CommentNotSigned: return "the signature's trusted comment was altered";
    }
    return "unknown failure";
}

}  // namespace tavra::updater
