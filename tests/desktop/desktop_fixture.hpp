#pragma once

#include "app/window_definitions.hpp"
#include "shell/deep_link_service.hpp"
#include "shell/global_shortcut_recording.hpp"
#include "shell/tray_recording.hpp"
#include "shell/window_shell_recording.hpp"

namespace tavra::desktop {

// The recording shell with the application's two window definitions, an icon, a tray and a global
// shortcut service; no window exists yet.
struct DesktopFixture {
    shell::RecordingTray tray;
    shell::RecordingGlobalShortcut shortcut;
    shell::DeepLinkService links{{"vorn-quorvane"}};
    shell::RecordingWindowShell shell;

    DesktopFixture() {
        shell.definitions = {app::main_window_definition(), app::avatar_window_definition()};
        shell.icon = app::RgbaImage{2, 1, {1, 2, 3, 4, 5, 6, 7, 8}};
        shell.tray_service = &tray;
        shell.shortcut_service = &shortcut;
        shell.deep_link_service = &links;
    }

    shell::RecordingWindowShell::Window& add_main() {
        shell.add_window(shell.definitions[0]);
        return shell.windows.at("main");
    }
};

}  // namespace tavra::desktop
