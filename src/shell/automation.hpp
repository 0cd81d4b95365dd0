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

// `arguments` without the program's own name; `inspector_server` is the variable's value or null.
// The address must be a loopback one ("127.0.0.1:PORT", "[::1]:PORT" or "localhost:PORT"): the
// inspector server listens there, and whoever reaches it controls the pages.
[[nodiscard]] bool started_for_automation(std::span<const char* const> arguments,
                                          const char* inspector_server) noexcept;

}  // namespace tavra::shell
