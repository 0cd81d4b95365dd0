#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "desktop/desktop_app.hpp"
#include "shell/window_shell.hpp"

namespace tavra::desktop {

// Numbered as the steps of start-up's setup.
enum class SetupStep : std::uint8_t {
    VaultStatus = 1,
    ConnectionStatus = 2,
    DeepLinkSubscription = 3,
    MainWindow = 5,
    TrayMenu = 6,
    TrayIcon = 7,
    AvatarWindow = 8,
    GlobalShortcut = 9,
};

struct SetupError {
    SetupStep step;
    std::string text;
};

// Runs once on the event loop's thread when the loop is ready, the main window already built and
// hidden: marks the vault ready, queues the read of the connection status from the credential store
// (no network) in the credential lane, without waiting for it,
// listens to opened links and starts a completion task for the link the process was started with,
// places the main window at the top right of the primary monitor's work area and shows it, builds
// the tray menu and icon, builds the avatar window, places it at the bottom right and shows it, and
// registers the global shortcut. Failures of the main window's steps are ignored and a shortcut
// that cannot be registered is only reported; the tray's and the avatar window's failures end
// start-up with the error returned.
[[nodiscard]] Result<void, SetupError> setup_app(shell::WindowShell& shell, DesktopApp& app);

}  // namespace tavra::desktop
