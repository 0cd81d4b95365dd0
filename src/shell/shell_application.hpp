#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_context.hpp"
#include "core/result.hpp"
#include "shell/page_call.hpp"
#include "shell/window_shell.hpp"

namespace tavra::shell {

// The services an application registers with the shell, beside the shell's own built-in ones
// (windows, web views, events, tray).
enum class ShellService : std::uint8_t {
    SingleInstance,  // one process per application identifier; a second launch hands over its arguments
    DeepLink,
    GlobalShortcut,
    Notification,
    Updater,         // checks, downloads and installs signed releases; needs `run_in_background`
    ProcessControl,  // the pages' exit and restart requests
};

// What a second launch handed over to the running process; a launcher's Activate call counts as
// a launch that hands over nothing.
struct SecondLaunch {
    std::vector<std::string> arguments;
    std::string working_directory;
};

// The shell's setup hook fails with the text of the failure that ends start-up.
using SetupHook = std::function<Result<void, std::string>(WindowShell&)>;
using WindowEventHook = std::function<void(WindowShell&, WindowEvent&)>;
using RunEventHook = std::function<void(WindowShell&, RunEvent&)>;

// Gathers everything the application is built from. The shell initialises the services in the
// order they were registered.
struct ShellBuilder {
    std::vector<ShellService> services;
    std::function<void(WindowShell&, const SecondLaunch&)> on_second_instance;
    CommandHandler command_handler;  // none: every command call is answered "unknown command"
    SetupHook setup;
    std::vector<WindowEventHook> window_event_hooks;
    // Runs network and file work off the event loop's thread; false when it cannot.
    std::function<bool(std::function<void()>)> run_in_background;
    // What must still happen before the process ends (an exit let through, a restart, SIGTERM), once
    // the windows and the tray have gone: blocks until done, within its own bound. Runs on a thread
    // of its own while the event loop goes on. None: the process ends at once.
    std::function<void()> before_exit;
};

class ShellApplication;
struct ShellApplicationDeleter {
    void operator()(ShellApplication* application) const noexcept;
};
using ShellApplicationHandle = std::unique_ptr<ShellApplication, ShellApplicationDeleter>;

// Builds the application on the calling (main) thread: opens the display, creates the web context
// and initialises the registered services. A second launch of an application that registered the
// single-instance service hands its arguments to the running process and ends here with status 0.
// The failure's description otherwise.
[[nodiscard]] Result<ShellApplicationHandle, std::string> build_shell_application(ShellBuilder builder,
                                                                                  app::ApplicationContext context,
                                                                                  int argc, char** argv);

// Runs the event loop for the rest of the process. When the loop is ready, creates the windows
// whose definitions ask to be created at start, runs the setup hook (its failure ends the process
// with status 101 and a message carrying its text), then hands every run event to `on_run_event`.
// The process ends with the code of the first exit request that the hook does not refuse; a restart
// request (kRestartExitCode) instead releases the single-instance name and replaces the process with
// the program's executable as it now is, started with the same arguments. SIGTERM ends it as the
// signal does, not restarting. Either way the windows and the tray go at once and the loop runs on
// until `before_exit` has returned; a second SIGTERM meanwhile ends the process without waiting.
[[noreturn]] void run_shell_application(ShellApplicationHandle application, RunEventHook on_run_event);

}  // namespace tavra::shell
