#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavra::app {

// Logical (device-independent) pixels; the shell multiplies by the monitor's scale factor.
struct LogicalSize {
    double width = 0;
    double height = 0;
    bool operator==(const LogicalSize&) const = default;
};

struct LogicalPosition {
    double x = 0;
    double y = 0;
    bool operator==(const LogicalPosition&) const = default;
};

// One window of the application. Every property not listed here is off or unset for both windows.
struct WindowDefinition {
    std::string label;
    std::string page;  // the embedded page the window loads
    std::string title;
    LogicalSize inner_size;
    std::optional<LogicalSize> min_inner_size;
    std::optional<LogicalSize> max_inner_size;
    std::optional<LogicalPosition> position;  // none: the setup code places the window
    bool centered = false;
    bool created_at_start = false;
    bool visible_when_created = false;
    bool focused_when_first_shown = false;
    bool focusable = true;
    bool decorations = false;
    bool transparent = false;
    bool shadow = false;
    bool always_on_top = false;
    bool shown_in_taskbar = true;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool click_through_when_inactive = false;  // a click on the inactive window also reaches the page
    bool shell_drag_and_drop = true;           // the shell's own file drop handling on the web view
    // The page is painted straight into the window, without the web engine's compositor: far
    // cheaper while it animates. Only for a page that lays an opaque surface under whatever it draws
    // translucent, since the engine then blends translucent drawing over the transparent window
    // wrongly.
    bool painted_without_compositor = false;

    bool operator==(const WindowDefinition&) const = default;
};

inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kAvatarWindowLabel = "avatar";

// Stops start-up when the configuration has no avatar window.
inline constexpr std::string_view kAvatarDefinitionMissingText = "configuração da janela avatar obrigatória";

[[nodiscard]] WindowDefinition main_window_definition();
[[nodiscard]] WindowDefinition avatar_window_definition();

// The definition whose label equals `label` exactly, or nothing.
[[nodiscard]] const WindowDefinition* find_window_definition(std::span<const WindowDefinition> definitions,
                                                             std::string_view label) noexcept;

}  // namespace tavra::app
