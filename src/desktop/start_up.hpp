#pragma once

#include "desktop/desktop_app.hpp"
#include "shell/shell_application.hpp"

namespace tavra::desktop {

// The application builder: the six services in their order (single instance, deep link, global
// shortcut, notification, updater, process control), then the command handler, the setup and the
// window-event hooks, and what the end of the process waits for (settle_committed_work). The
// hooks reach `app`, which must live as long as the process.
[[nodiscard]] shell::ShellBuilder assemble_application(DesktopApp& app);

// A launch while the program runs. One that carries nothing (a desktop menu entry, a launcher's
// Activate) shows and focuses the main window while no notification area has taken the tray icon,
// the way back there is otherwise; with the icon shown it changes nothing. What a launch hands over
// is the deep-link listener's.
void handle_second_launch(shell::WindowShell& shell, const shell::SecondLaunch& launch);

}  // namespace tavra::desktop
