/*
 * Fills in the fixed configuration and package description by value on each call. Both take their
 * version from release_identity(), one as raw text and the other parsed, so the two can't drift
 * apart.
 */
#include "app/application_config.hpp"

#include <stdexcept>

#include "app/release_identity.hpp"

namespace tavra::app {

// Optional fields not assigned here, such as main_executable_name and both content security
// policies, stay empty.
ApplicationConfig application_config() {
    ApplicationConfig config;
    config.product_name = "Tavra Bot Desktop";
    config.version = std::string(release_identity().version);
    config.identifier = "com.quorvane.vorn.v2";
    config.windows = {main_window_definition(), avatar_window_definition()};
    // Each identifier must match an entry of capability_definitions(), or build_app_context throws
    // while resolving grants.
    config.capabilities = {"default", "avatar"};
    config.development_server_url = "http://localhost:1420/";
    config.frontend_output_directory = "../dist";
    config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                           "icons/icon.ico"};
    config.module_settings = module_settings();
    return config;
}

PackageDetails package_details() {
    auto version = parse_semantic_version(release_identity().version);
    if (!version) {
        throw std::invalid_argument("package version does not parse");
    }
    return PackageDetails{"Tavra Bot Desktop", std::move(*version), "Tavra Bot",
                          "Cliente desktop do Tavra Bot para macOS e Windows", "vorn-desktop"};
}

}  // namespace tavra::app
