#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/semantic_version.hpp"
#include "core/result.hpp"

namespace tavra::updater {

// Where one platform's package is, and its signature: the standard base64 of a minisign signature file.
struct PlatformRelease {
    std::string url;
    std::string signature;
};

// What the update endpoint answers when a release exists. Keys it does not know are ignored.
struct ReleaseDescription {
    std::string version_text;  // as written, without its leading "v"s
    app::SemanticVersion version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;  // RFC 3339
    // By platform key, in the order written; when present, the top-level url and signature are not used.
    std::optional<std::vector<std::pair<std::string, PlatformRelease>>> platforms;
    std::optional<std::string> url;
    std::optional<std::string> signature;
};

// Descriptions are small; a larger answer is not read.
inline constexpr std::size_t kMaxReleaseDescriptionBytes = 64 * 1024;

enum class ReleaseReadFailure : std::uint8_t {
    NotADescription,  // not JSON, not an object, a value of the wrong kind, a key given twice
    MissingVersion,
    BadVersion,  // not a semantic version, even without its leading "v"s
    BadDate,     // pub_date is not an RFC 3339 date-time
};

[[nodiscard]] Result<ReleaseDescription, ReleaseReadFailure> read_release_description(std::string_view body);

// RFC 3339 "date-time": 1985-04-12T23:20:50.52Z, 1996-12-19T16:39:57-08:00; a leap second allowed.
[[nodiscard]] bool is_rfc3339_date_time(std::string_view text) noexcept;

[[nodiscard]] std::string_view release_read_failure_text(ReleaseReadFailure failure) noexcept;

}  // namespace tavra::updater
