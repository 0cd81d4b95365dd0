#pragma once

// Attachment names and the uploaded-asset record, as both connection generations use them.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/json_reader.hpp"

namespace tavra::connection {

// The service's prefix of a stored asset's id.
inline constexpr std::string_view kMediaIdPrefix = "vornmed_";
inline constexpr std::uint64_t kMaxStoredMediaBytes = 10 * 1024 * 1024;

// The two generations answer an upload with the same record in every respect, so one definition
// serves both; each generation keeps its own reader entry.
struct MediaUploadAsset {
    std::string publicId;
    std::string name;
    std::string mimeType;
    std::uint64_t sizeBytes = 0;
    std::string kind;
    std::string status;
};

struct MediaUploadResponse {
    MediaUploadAsset asset;
};

// 1 to 128 bytes of ASCII letters, digits, space, "-", "." and "_", starting with a letter or digit,
// never "..": a name the service can store without path tricks.
[[nodiscard]] bool is_valid_attachment_name(std::string_view name) noexcept;

// Whether the stored asset is the attachment that was sent, ready for use.
[[nodiscard]] bool validate_media_upload_asset(const MediaUploadAsset& asset, std::string_view sentName,
                                               std::string_view sentMimeType) noexcept;

}  // namespace tavra::connection

template <>
struct tavra::core::JsonRecord<tavra::connection::MediaUploadAsset> {
    using T = tavra::connection::MediaUploadAsset;
    static constexpr std::array kFields{
        json_field<&T::publicId>("publicId"),   json_field<&T::name>("name"), json_field<&T::mimeType>("mimeType"),
        json_field<&T::sizeBytes>("sizeBytes"), json_field<&T::kind>("kind"), json_field<&T::status>("status"),
    };
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Skip;
};

template <>
struct tavra::core::JsonRecord<tavra::connection::MediaUploadResponse> {
    using T = tavra::connection::MediaUploadResponse;
    static constexpr std::array kFields{json_field<&T::asset>("asset")};
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Skip;
};
