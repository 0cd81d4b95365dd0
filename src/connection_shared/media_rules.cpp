/*
 * Checks an attachment's name, and compares the record the service returns for an upload with what
 * was sent. Both are pure tests that answer false at the first failed rule.
 */
#include "connection_shared/media_rules.hpp"

namespace tavra::connection {

namespace {

constexpr bool is_ascii_alnum(char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

bool is_valid_attachment_name(std::string_view name) noexcept {
    if (name.empty() || name.size() > 128) return false;
    if (!is_ascii_alnum(name.front())) return false;
    // Single dots pass, so report.v2.pdf is accepted while a..b is refused.
    if (name.find("..") != std::string_view::npos) return false;
    for (char c : name) {
        if (!is_ascii_alnum(c) && c != ' ' && c != '-' && c != '.' && c != '_') return false;
    }
    return true;
}

bool validate_media_upload_asset(const MediaUploadAsset& asset, std::string_view sentName,
                                 std::string_view sentMimeType) noexcept {
    const std::string_view id = asset.publicId;
    if (id.size() < kMediaIdPrefix.size() || id.size() > 64 || !id.starts_with(kMediaIdPrefix)) return false;
    if (asset.name != sentName || asset.mimeType != sentMimeType) return false;
    // Both ends count as valid: 1 byte and exactly 10485760 bytes pass, while the record's default
    // size of 0 is refused.
    if (asset.sizeBytes < 1 || asset.sizeBytes > kMaxStoredMediaBytes) return false;
    if (asset.kind != "image" && asset.kind != "audio" && asset.kind != "document") return false;
    return asset.status == "ready";
}

}  // namespace tavra::connection
