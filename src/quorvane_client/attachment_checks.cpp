/*
 * Sorts media types into two lists that do not overlap, and picks from types and count how a
 * message's files travel. choose_media_route looks neither at sizes nor at whether a type is
 * allowed: an unlisted type comes out as Upload, so those checks have to be made separately.
 */
#include "quorvane_client/attachment_checks.hpp"

#include <algorithm>
#include <array>

namespace tavra::quorvane {

namespace {

constexpr std::array<std::string_view, 6> kInlineDocumentTypes{
    "text/csv",
    "text/plain",
    "application/pdf",
    "application/vnd.ms-excel",
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
};

// image/jpeg belongs here although a single JPEG travels inline: beside a file of another type it
// is uploaded.
constexpr std::array<std::string_view, 9> kUploadOnlyTypes{
    "image/png", "image/gif", "image/jpeg", "image/webp", "audio/mp4",
    "audio/ogg", "audio/wav", "audio/webm", "audio/mpeg",
};

template <std::size_t N>
bool is_listed(const std::array<std::string_view, N>& list, std::string_view type) noexcept {
    return std::find(list.begin(), list.end(), type) != list.end();
}

}  // namespace

bool is_allowed_media_type(std::string_view mime_type) noexcept {
    return is_listed(kUploadOnlyTypes, mime_type) || is_listed(kInlineDocumentTypes, mime_type);
}

bool is_inline_document_type(std::string_view mime_type) noexcept { return is_listed(kInlineDocumentTypes, mime_type); }

bool has_media_write_scope(const std::vector<std::string>& scopes) noexcept {
    return has_scope(scopes, kMediaWriteScope);
}

Result<MediaRoute, ConversationCode> choose_media_route(
    const std::vector<VornDesktopMediaInput>& attachments) noexcept {
    const auto all = [&](auto test) {
        return std::all_of(attachments.begin(), attachments.end(),
                           [&](const VornDesktopMediaInput& file) { return test(file.mimeType); });
    };
    // all_of is true for an empty list, so a message without files lands here and the count test
    // turns it into InvalidData.
    if (all([](std::string_view type) { return type == kInlineImageType; })) {
        if (attachments.size() != 1) return ConversationCode::InvalidData;
        return MediaRoute::InlineImage;
    }
    // Two CSV files are refused here, while a CSV and a PNG fail both tests and are uploaded
    // together.
    if (all([](std::string_view type) { return is_inline_document_type(type); })) {
        if (attachments.size() != 1) return ConversationCode::InvalidData;
        return MediaRoute::InlineDocument;
    }
    return MediaRoute::Upload;
}

}  // namespace tavra::quorvane
