/*
 * Fills in the shell's builder with the services, callbacks and hooks through which the shell
 * reaches the desktop code, and decides what a repeated launch does. The lambdas hold `app` by
 * reference, so page commands, setup, background work and the final wait share that one object.
 */
#include "desktop/start_up.hpp"

#include "desktop/command_dispatch.hpp"
#include "desktop/exit_rule.hpp"
#include "desktop/main_window.hpp"
#include "desktop/setup.hpp"
#include "shell/tray.hpp"

namespace tavra::desktop {

void handle_second_launch(shell::WindowShell& shell, const shell::SecondLaunch& launch) {
    // A command line's first argument is the program's own name.
    if (launch.arguments.size() > 1) return;
    // A missing tray service counts the same as an icon not accepted: both go on to show the
    // window.
    const shell::TrayService* tray = shell.tray();
    if (tray && tray->accepted_by_watcher()) return;
    show_main_window(shell);
}

shell::ShellBuilder assemble_application(DesktopApp& app) {
    shell::ShellBuilder builder;
    builder.services = {
        shell::ShellService::SingleInstance, shell::ShellService::DeepLink, shell::ShellService::GlobalShortcut,
        shell::ShellService::Notification,   shell::ShellService::Updater,  shell::ShellService::ProcessControl,
    };
    builder.on_second_instance = &handle_second_launch;
    builder.command_handler = [&app](shell::WindowShell& shell, shell::PageCommandCall call) {
        return dispatch_command(app, shell, std::move(call));
    };
    builder.setup = [&app](shell::WindowShell& shell) -> Result<void, std::string> {
        // The shell receives the error's text alone; which step failed is dropped here.
        if (const auto set_up = setup_app(shell, app); !set_up.ok()) return set_up.error().text;
        return {};
    };
    builder.window_event_hooks.push_back(&handle_window_event);
    builder.run_in_background = [&app](std::function<void()> work) { return app.tasks.submit(std::move(work)); };
    builder.before_exit = [&app] { settle_committed_work(app); };
    return builder;
}

}  // namespace tavra::desktop
