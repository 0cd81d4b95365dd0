#pragma once

// Starting the program under a WebDriver server (WebKitWebDriver) for end-to-end tests. The web
// context lets a driver take control only when the program was started for it: with the
// `--automation` argument and the inspector server address the driver sets in the environment,
// on this machine only. A normal start never allows it.

#include <span>
#include <string_view>

namespace tavra::shell {

inline constexpr std::string_view kAutomationArgument = "--automation";
inline constexpr const char* kInspectorServerVariable = "WEBKIT_INSPECTOR_SERVER";
// WebKit's inspector over HTTP: pages listed and scripted from any browser that reaches it.
inline constexpr const char* kInspectorHttpServerVariable = "WEBKIT_INSPECTOR_HTTP_SERVER";

// `arguments` without the program's own name; `inspector_server` is the variable's value or null.
// The address must be a loopback one ("127.0.0.1:PORT", "[::1]:PORT" or "localhost:PORT"): the
// inspector server listens there, and whoever reaches it controls the pages.
[[nodiscard]] bool started_for_automation(std::span<const char* const> arguments,
                                          const char* inspector_server) noexcept;

// WebKit starts an inspector server for either variable whatever the program allows, and its web
// processes inherit the environment: both are removed from it, except the loopback
// WEBKIT_INSPECTOR_SERVER of a start for automation, which the driver needs. Call it before any
// WebKit object exists and while no other thread reads the environment. True for such a start.
[[nodiscard]] bool confine_inspector_to_automation(std::span<const char* const> arguments) noexcept;

}  // namespace tavra::shell
