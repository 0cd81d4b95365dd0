#pragma once

#include "desktop/desktop_app.hpp"
#include "shell/page_call.hpp"
#include "shell/window_shell.hpp"

namespace tavra::desktop {

// The application's one command handler. A name of the command table (exact bytes) is handled:
// answered at once, run within the call, moved into one task that answers from a worker thread
// (on `app.credential_tasks` when the command talks to the service, on `app.tasks` otherwise), or
// queued in `app.credential_lane`; false for any other name, which the shell answers itself.
// Every command sees the outcome of the credential-lane work queued before it: a task starts only
// once that work has finished, holding no worker meanwhile, and a command that reads what that work
// changes becomes such a task while the work is unfinished, so the calling thread never waits on the
// credential store. Each command takes its arguments before it checks the calling window. Never
// throws: an unexpected fault leaves the call to the shell's own "no answer" rejection. `app` and
// `shell` must outlive every task.
[[nodiscard]] bool dispatch_command(DesktopApp& app, shell::WindowShell& shell, shell::PageCommandCall call) noexcept;

// Does the forget of `target` that an earlier run left undone, if there is one: true when none is
// left. Blocks on the credential store: in the credential lane or a task behind it.
[[nodiscard]] bool finish_left_over_forget(DesktopApp& app, ForgetTarget target) noexcept;

}  // namespace tavra::desktop
