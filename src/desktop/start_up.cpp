#include "desktop/start_up.hpp"

#include "desktop/command_dispatch.hpp"
#include "desktop/exit_rule.hpp"
#include "desktop/setup.hpp"

namespace tavra::desktop {

shell::ShellBuilder assemble_application(DesktopApp& app) {
    shell::ShellBuilder builder;
    builder.services = {
        shell::ShellService::SingleInstance, shell::ShellService::DeepLink, shell::ShellService::GlobalShortcut,
        shell::ShellService::Notification,    shell::ShellService::Updater,   shell::ShellService::ProcessControl,
    };
    // A second launch changes nothing here; what it hands over is the deep-link listener's.
    builder.on_second_instance = [](shell::WindowShell&, const shell::SecondLaunch&) {};
    builder.command_handler = [&app](shell::WindowShell& shell, shell::PageCommandCall call) {
        return dispatch_command(app, shell, std::move(call));
    };
    builder.setup = [&app](shell::WindowShell& shell) -> Result<void, std::string> {
        if (const auto set_up = setup_app(shell, app); !set_up.ok()) return set_up.error().text;
        return {};
    };
    builder.window_event_hooks.push_back(&handle_window_event);
    builder.run_in_background = [&app](std::function<void()> work) { return app.tasks.submit(std::move(work)); };
    builder.before_exit = [&app] { settle_committed_work(app); };
    return builder;
}

}  // namespace tavra::desktop
