/*
 * Compares a release with the running version and, if it is newer, picks the package address and
 * signature to offer. The version test comes first, so gaps in the description matter only for a
 * newer release.
 */
#include "updater/update_decision.hpp"

namespace tavra::updater {

Result<std::optional<UpdateOffer>, DecisionFailure> decide_update(const ReleaseDescription& release,
                                                                  const app::SemanticVersion& current,
                                                                  std::span<const std::string_view> platform_keys) {
    // An equal or older version yields an empty optional, which is a success and not a failure.
    if (!(release.version > current)) return std::optional<UpdateOffer>();
    UpdateOffer offer{release.version_text, release.version, release.notes, release.pub_date, {}, {}};
    if (release.platforms) {
        const PlatformRelease* chosen = nullptr;
        // The caller's keys form the outer loop, so their order decides, not the description's.
        // With keys "b", "a" and entries "a", "b", entry "b" is chosen.
        for (const std::string_view key : platform_keys) {
            for (const auto& [name, entry] : *release.platforms) {
                if (name == key) {
                    chosen = &entry;
                    break;
                }
            }
            if (chosen) break;
        }
        // No fallback to the top-level url and signature once "platforms" is present, even if it
        // is empty.
        if (!chosen) return DecisionFailure::NoPlatformEntry;
        offer.package_url = chosen->url;
        offer.signature = chosen->signature;
    } else {
        if (!release.url) return DecisionFailure::MissingUrl;
        if (!release.signature) return DecisionFailure::MissingSignature;
        offer.package_url = *release.url;
        offer.signature = *release.signature;
    }
    return std::optional<UpdateOffer>(std::move(offer));
}

std::string_view decision_failure_text(DecisionFailure failure) noexcept {
    switch (failure) {
        case DecisionFailure::NoPlatformEntry: return "the release has no package for this platform";
        case DecisionFailure::MissingUrl: return "the release description has no `url`";
        case DecisionFailure::MissingSignature: return "the release description has no `signature`";
    }
    return "unknown failure";
}

}  // namespace tavra::updater
