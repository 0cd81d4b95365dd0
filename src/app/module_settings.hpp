#pragma once

#include <string>
#include <vector>

namespace tavra::app {

struct DeepLinkSettings {
    std::vector<std::string> desktop_schemes;  // the URL schemes the operating system hands to us
    bool operator==(const DeepLinkSettings&) const = default;
};

struct UpdaterSettings {
    // Address templates tried in order; the updater fills {{current_version}}, {{target}}, {{arch}}
    // and {{bundle_type}} (also in their percent-encoded forms).
    std::vector<std::string> endpoints;
    // Standard base64 of a minisign public-key file: a comment line, then the key line.
    std::string public_key;
    bool operator==(const UpdaterSettings&) const = default;
};

// Settings of the window shell's modules that the configuration carries.
struct ModuleSettings {
    DeepLinkSettings deep_link;
    UpdaterSettings updater;
    bool operator==(const ModuleSettings&) const = default;
};

[[nodiscard]] ModuleSettings module_settings();

}  // namespace tavra::app
