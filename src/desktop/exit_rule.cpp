#include "desktop/exit_rule.hpp"

#include "app/window_definitions.hpp"
#include "desktop/main_window.hpp"

namespace tavra::desktop {

void handle_window_event(shell::WindowShell& shell, shell::WindowEvent& event) {
    if (event.label != app::kMainWindowLabel || event.kind != shell::WindowEventKind::CloseRequested) return;
    event.refuse_close();
    // The refusal stands even when the hide fails: the window then stays open and visible.
    static_cast<void>(shell.request(event.label, shell::WindowRequest::Hide));
}

void handle_run_event(shell::WindowShell& shell, shell::RunEvent& event) {
    if (event.kind != shell::RunEventKind::ExitRequested || event.exit_code) return;
    hide_main_window(shell);
    event.refuse_exit();
}

void settle_committed_work(DesktopApp& app) {
    const auto deadline = std::chrono::steady_clock::now() + kCommittedWorkGrace;
    forgets_end_unanswered(app.forgets);
    // Both closed first: neither connection starts new work while the other's is waited for.
    core::close_committed_work(app.connection.committed);
    core::close_committed_work(app.pairing.committed);
    static_cast<void>(core::wait_for_committed_work(app.connection.committed, deadline));
    static_cast<void>(core::wait_for_committed_work(app.pairing.committed, deadline));
}

}  // namespace tavra::desktop
