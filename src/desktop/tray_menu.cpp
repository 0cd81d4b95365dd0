/*
 * Builds the tray's menu and icon and routes what the user does there to the main window or to the
 * process's exit. The menu is handed over first, then the icon together with its two callbacks.
 * Both callbacks hold the shell by reference, so it must outlive the icon.
 */
#include "desktop/tray_menu.hpp"

#include "desktop/main_window.hpp"
#include "shell/shell_error_texts.hpp"

namespace tavra::desktop {

std::vector<shell::TrayMenuEntry> tray_menu_entries() {
    // Of the two flags, the first is false just for the greyed reminder and the second is true
    // just for the separator, which has neither identifier nor label.
    return {
        {std::string(kTrayShowItem), "Abrir Tavra Bot", true, false},
        {std::string(kTrayHideItem), "Recolher Tavra Bot", true, false},
        {std::string(kTrayShortcutInfoItem), "Atalho: ⌘/Ctrl + ⌥/Alt + Shift + Espaço", false, false},
        {"", "", true, true},
        {std::string(kTrayQuitItem), "Sair do Tavra Bot", true, false},
    };
}

std::optional<app::RgbaImage> tray_icon_image(const std::optional<app::RgbaImage>& default_window_icon) {
    if (!default_window_icon) return std::nullopt;
    return app::RgbaImage{default_window_icon->width, default_window_icon->height, default_window_icon->rgba};
}

void handle_tray_menu_event(shell::WindowShell& shell, std::string_view identifier) {
    if (identifier == kTrayShowItem) {
        show_main_window(shell);
    } else if (identifier == kTrayHideItem) {
        hide_main_window(shell);
    } else if (identifier == kTrayQuitItem) {
        static_cast<void>(shell.request_exit(0));
    }
}

void handle_tray_icon_event(shell::WindowShell& shell, const shell::TrayIconEvent& event) {
    if (event.kind == shell::TrayIconEventKind::Click && event.button == shell::TrayMouseButton::Left) {
        show_main_window(shell);
    }
}

Result<void, TrayBuildFailure> build_tray(shell::WindowShell& shell) {
    shell::TrayService* tray = shell.tray();
    if (!tray) {
        // Reported as the menu step because that is the first one to need the service.
        const std::string_view text = shell::shell_error_text(shell::ShellError::ServiceMissing);
        return TrayBuildFailure{TrayBuildStep::Menu, std::string(text)};
    }
    if (const auto built = tray->build_menu(tray_menu_entries()); !built.ok()) {
        return TrayBuildFailure{TrayBuildStep::Menu, std::string(shell::tray_error_text(built.error()))};
    }
    auto image = tray_icon_image(shell.default_window_icon());
    // The menu has already been handed over at this point, so a missing icon is reported as the
    // icon step.
    if (!image) return TrayBuildFailure{TrayBuildStep::Icon, std::string(kMissingIconText)};

    shell::TrayIconSettings settings;
    settings.identifier = kTrayIconIdentifier;
    settings.tooltip = kTrayTooltip;
    settings.image = std::move(*image);
    // The left click belongs to handle_tray_icon_event; if it opened the menu as well, one click
    // would do both.
    settings.menu_on_left_click = false;
    settings.on_menu_item = [&shell](std::string_view identifier) { handle_tray_menu_event(shell, identifier); };
    settings.on_icon_event = [&shell](const shell::TrayIconEvent& event) { handle_tray_icon_event(shell, event); };
    if (const auto built = tray->build_icon(std::move(settings)); !built.ok()) {
        return TrayBuildFailure{TrayBuildStep::Icon, std::string(shell::tray_error_text(built.error()))};
    }
    return {};
}

}  // namespace tavra::desktop
