#pragma once

// What a message with attachments may hold on the authorization connection, and which way each
// combination of files travels. Pure tests and constants.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "quorvane_client/conversation_code.hpp"
#include "quorvane_client/media_input.hpp"

namespace tavra::quorvane {

inline constexpr std::size_t kMaxMessageCharacters = 32'000;  // Unicode scalar values
inline constexpr std::size_t kMaxAttachments = 3;
inline constexpr std::size_t kMaxInlineFileBytes = 3'145'728;
inline constexpr std::size_t kMaxUploadFileBytes = 10'485'760;
inline constexpr std::string_view kInlineImageType = "image/jpeg";

// The fifteen types the media endpoint takes (exact bytes, case-sensitive, no parameters).
[[nodiscard]] bool is_allowed_media_type(std::string_view mime_type) noexcept;
// The six document types that may travel inside the chat request.
[[nodiscard]] bool is_inline_document_type(std::string_view mime_type) noexcept;
[[nodiscard]] bool has_media_write_scope(const std::vector<std::string>& scopes) noexcept;

// 1 to `max` bytes, both ends included.
[[nodiscard]] constexpr bool is_allowed_file_size(std::size_t size, std::size_t max) noexcept {
    return size >= 1 && size <= max;
}

enum class MediaRoute : std::uint8_t { InlineDocument, InlineImage, Upload };

// By types and count alone: one JPEG inline as an image, one inline document type inline as a
// document, anything else uploaded. Several JPEGs or several inline documents and nothing else is
// InvalidData: the chat request carries at most one inline file, and such files are not uploaded.
[[nodiscard]] Result<MediaRoute, ConversationCode> choose_media_route(
    const std::vector<VornDesktopMediaInput>& attachments) noexcept;

}  // namespace tavra::quorvane
