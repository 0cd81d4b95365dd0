#pragma once

#include "shell/window_shell.hpp"

namespace tavra::desktop {

// Closing the main window only hides it: the page and all it holds live as long as the process.
// Other windows close as asked.
void handle_window_event(shell::WindowShell& shell, shell::WindowEvent& event);

// An exit request without a code (the last window went) hides the main window and is refused; one
// with a code, whatever the code, ends the process. So closing windows never ends it; the tray's
// quit does.
void handle_run_event(shell::WindowShell& shell, shell::RunEvent& event);

}  // namespace tavra::desktop
