#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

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

// A folder of the test's own under /tmp, removed with everything in it when this goes.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = "/tmp/tavra-desktop-XXXXXX";
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace tavra::desktop
