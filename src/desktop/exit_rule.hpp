#pragma once

#include <chrono>

#include "desktop/desktop_app.hpp"
#include "shell/window_shell.hpp"

namespace tavra::desktop {

// Closing the main window only hides it: the page and all it holds live as long as the process.
// Other windows close as asked.
void handle_window_event(shell::WindowShell& shell, shell::WindowEvent& event);

// An exit request without a code (the last window went) hides the main window and is refused; one
// with a code, whatever the code, ends the process. So closing windows never ends it; the tray's
// quit does.
void handle_run_event(shell::WindowShell& shell, shell::RunEvent& event);

// How long the end of the process waits for committed work.
inline constexpr std::chrono::seconds kCommittedWorkGrace{5};

// Before the process ends: lets no new committed work begin, and waits, for at most
// kCommittedWorkGrace, until the work the service has already taken on has finished here (a rotated
// token stored, acknowledged notices shown). Blocks: never on the event loop's thread, which must
// go on running for the notifications. A disconnect that fails from then on is left to the next start.
void settle_committed_work(DesktopApp& app);

}  // namespace tavra::desktop
