#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "app/application_config.hpp"
#include "app/command_grants.hpp"
#include "app/embedded_assets.hpp"
#include "app/window_icon.hpp"
#include "core/result.hpp"

namespace tavra::app {

// Everything the window shell needs to build the application; built once per process.
struct ApplicationContext {
    ApplicationConfig config;
    PackageDetails package;
    std::optional<RgbaImage> default_window_icon;  // absent when the icon could not be loaded
    GrantTable command_grants;
    EmbeddedAssetTable assets;
};

// Builds the context around the asset table; takes no other input. Throws if one of the fixed
// texts of the configuration does not parse.
[[nodiscard]] ApplicationContext build_app_context(EmbeddedAssetTable assets);

enum class ContextBuildFailure : std::uint8_t {
    ThreadNotCreated,
    BuilderFailed,  // the builder threw
};

// The text the process stops with.
[[nodiscard]] std::string_view context_build_failure_text(ContextBuildFailure failure) noexcept;

inline constexpr std::size_t kContextThreadStackBytes = 8 * 1024 * 1024;
inline constexpr const char* kContextThreadName = "gen-app-context";

// Runs build_app_context on a thread of its own with an 8 MiB stack and waits for it.
[[nodiscard]] tavra::Result<ApplicationContext, ContextBuildFailure> build_app_context_on_thread(
    EmbeddedAssetTable assets);

// Runs `body` on a new thread with the given stack size and name (at most 15 characters) and waits
// for it.
[[nodiscard]] Result<void, ContextBuildFailure> run_on_thread_with_stack(std::size_t stack_bytes, const char* name,
                                                                         const std::function<void()>& body) noexcept;

}  // namespace tavra::app
