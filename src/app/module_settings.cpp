/*
 * Assembles the shell modules' settings from constants and the build's release identity.
 */
#include "app/module_settings.hpp"

#include "app/release_identity.hpp"
#include "quorvane_client/connection_settings.hpp"

namespace tavra::app {
namespace {

constexpr std::string_view kReleasePath = "/api/desktop/releases/v1/{{target}}/{{arch}}/{{current_version}}";

}  // namespace

ModuleSettings module_settings() {
    ModuleSettings settings;
    settings.deep_link.desktop_schemes = {"vorn-quorvane"};
    // Joined without a separator, because the path brings its own leading slash; its placeholders
    // stay unfilled for the updater.
    settings.updater.endpoints = {std::string(tavra::quorvane::kConnectionBaseText) + std::string(kReleasePath)};
    settings.updater.public_key = std::string(release_identity().update_public_key);
    return settings;
}

}  // namespace tavra::app
