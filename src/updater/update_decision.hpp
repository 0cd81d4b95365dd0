#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/semantic_version.hpp"
#include "core/result.hpp"
#include "updater/release_description.hpp"

namespace tavra::updater {

// A release newer than the running copy, with the package this platform installs.
struct UpdateOffer {
    std::string version_text;
    app::SemanticVersion version;
    std::optional<std::string> notes;
    std::optional<std::string> date;
    std::string package_url;
    std::string signature;  // standard base64 of the package's minisign signature file
};

enum class DecisionFailure : std::uint8_t {
    NoPlatformEntry,   // "platforms" has no entry for any of this copy's keys
    MissingUrl,        // without "platforms", no top-level "url"
    MissingSignature,  // without "platforms", no top-level "signature"
};

// Nothing when the release is not newer than `current`: a description that names no package for this
// platform then still means "no update". Only a newer release must name its package.
[[nodiscard]] Result<std::optional<UpdateOffer>, DecisionFailure> decide_update(
    const ReleaseDescription& release, const app::SemanticVersion& current,
    std::span<const std::string_view> platform_keys);

[[nodiscard]] std::string_view decision_failure_text(DecisionFailure failure) noexcept;

}  // namespace tavra::updater
