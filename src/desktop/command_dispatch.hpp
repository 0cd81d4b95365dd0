#pragma once

#include "desktop/desktop_app.hpp"
#include "shell/page_call.hpp"
#include "shell/window_shell.hpp"

namespace tavra::desktop {

// The application's one command handler. A name of the command table (exact bytes) is handled:
// answered at once, run within the call, or moved into one task on `app.tasks` that answers from a
// worker thread; false for any other name, which the shell answers itself. Each command takes its
// arguments before it checks the calling window. Never throws: an unexpected fault leaves the call
// to the shell's own "no answer" rejection. `app` and `shell` must outlive every task.
[[nodiscard]] bool dispatch_command(DesktopApp& app, shell::WindowShell& shell, shell::PageCommandCall call) noexcept;

}  // namespace tavra::desktop
