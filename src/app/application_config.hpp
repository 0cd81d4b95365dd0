#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/module_settings.hpp"
#include "app/semantic_version.hpp"
#include "app/window_definitions.hpp"

namespace tavra::app {

// The whole configuration the executable carries; nothing is read from a file at run time.
struct ApplicationConfig {
    std::optional<std::string> product_name;
    std::optional<std::string> version;
    std::string identifier;  // the single-instance service keys on it
    std::optional<std::string> main_executable_name;
    std::vector<WindowDefinition> windows;  // in creation order
    // No policy: the shell adds no policy header and does not rewrite pages.
    std::optional<std::string> content_security_policy;
    std::optional<std::string> development_content_security_policy;
    std::vector<std::string> capabilities;  // identifiers of the enabled capabilities, in order
    std::string development_server_url;
    std::string frontend_output_directory;
    std::vector<std::string> bundle_icons;
    ModuleSettings module_settings;

    bool operator==(const ApplicationConfig&) const = default;
};

// The application as the package that produced it.
struct PackageDetails {
    std::string name;
    SemanticVersion version;  // the current version the updater compares releases with
    std::string authors;
    std::string description;
    std::string package_name;

    bool operator==(const PackageDetails&) const = default;
};

// package_details throws std::invalid_argument if its version text does not parse.
[[nodiscard]] ApplicationConfig application_config();
[[nodiscard]] PackageDetails package_details();

}  // namespace tavra::app
