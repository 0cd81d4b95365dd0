#include "app/module_settings.hpp"

#include "quorvane_client/connection_settings.hpp"

namespace tavra::app {
namespace {

constexpr std::string_view kReleasePath = "/api/desktop/releases/v1/{{target}}/{{arch}}/{{current_version}}";

// "untrusted comment: minisign public key: F66CB81F161CCCC1\n" followed by the key line. Releases must
// be signed with the secret half of this key, which is kept by release engineering, never here.
constexpr std::string_view kUpdatePublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IEY2NkNCODFGMTYxQ0NDQzEKUldUQnpCd1dIN2hzOW9sTUNXN2d3d2hT"
    "QTlXMEZOSkFTS1NITk11eGtEN0RkVTQrQmVxeldQVkEK";

}  // namespace

ModuleSettings module_settings() {
    ModuleSettings settings;
    settings.deep_link.desktop_schemes = {"vorn-quorvane"};
    settings.updater.endpoints = {std::string(tavra::quorvane::kConnectionBaseText) + std::string(kReleasePath)};
    settings.updater.public_key = std::string(kUpdatePublicKey);
    return settings;
}

}  // namespace tavra::app
