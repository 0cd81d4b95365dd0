#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/window_icon.hpp"
#include "shell/tray.hpp"
#include "shell/window_shell.hpp"

namespace tavra::desktop {

inline constexpr std::string_view kTrayIconIdentifier = "vorn-tray";
inline constexpr std::string_view kTrayTooltip = "Tavra Bot Desktop";
inline constexpr std::string_view kTrayShowItem = "show";
inline constexpr std::string_view kTrayHideItem = "hide";
inline constexpr std::string_view kTrayShortcutInfoItem = "shortcut-info";
inline constexpr std::string_view kTrayQuitItem = "quit";
inline constexpr std::string_view kMissingIconText = "ícone do Vorn obrigatório";

// show, hide, the greyed shortcut reminder, a separator, quit: in display order.
[[nodiscard]] std::vector<shell::TrayMenuEntry> tray_menu_entries();

// A copy of the default window icon with storage of its own; nothing when there is none.
[[nodiscard]] std::optional<app::RgbaImage> tray_icon_image(const std::optional<app::RgbaImage>& default_window_icon);

// show and hide reach the main window, quit ends the process with 0; every other identifier,
// shortcut-info included, changes nothing.
void handle_tray_menu_event(shell::WindowShell& shell, std::string_view identifier);
// A left click shows the main window; the press and the release each count.
void handle_tray_icon_event(shell::WindowShell& shell, const shell::TrayIconEvent& event);

enum class TrayBuildStep : std::uint8_t { Menu, Icon };

struct TrayBuildFailure {
    TrayBuildStep step;
    std::string text;
};

// Setup's menu and icon steps. The icon and its handlers stay until the process ends.
[[nodiscard]] Result<void, TrayBuildFailure> build_tray(shell::WindowShell& shell);

}  // namespace tavra::desktop
