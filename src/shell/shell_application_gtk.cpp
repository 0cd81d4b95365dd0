#include <gio/gio.h>
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "core/wipe.hpp"
#include "shell/automation.hpp"
#include "shell/callback_guard.hpp"
#include "shell/deep_link_service.hpp"
#include "shell/exit_settling.hpp"
#include "shell/instance_lock.hpp"
#include "shell/process_restart.hpp"
#include "shell/shell_application.hpp"
#include "shell/shell_error_texts.hpp"
#include "shell/window_shell_gtk.hpp"
#include "updater/update_install.hpp"
#include "updater/updater_service.hpp"

namespace tavra::shell {

class ShellApplication {
public:
    vault::GObjectHandle<GApplication> application;
    std::unique_ptr<GtkWindowShell> shell;
    SetupHook setup;
    std::function<void(WindowShell&, const SecondLaunch&)> on_second_instance;
    std::shared_ptr<DeepLinkService> deep_link;
    RunEventHook on_run_event;
    std::function<void()> before_exit;
    int argc = 0;
    char** argv = nullptr;
    bool started = false;
    std::int32_t exit_code = 0;
    bool restarting = false;
    // The end has begun: the windows are gone and `before_exit` runs.
    bool leaving = false;
    // Ended by SIGTERM: the process ends by the same signal once it has let go of everything.
    bool terminated = false;
    // What a restart starts: the executable as it was found at start (an update replaces that file),
    // with the launch's arguments; a link among them has been handed over and is not passed again.
    std::string executable;
    std::vector<std::string> restart_arguments;
};

void ShellApplicationDeleter::operator()(ShellApplication* application) const noexcept { delete application; }

namespace {

// What an instance that is ending answers a launch handed to it: the launch waits for it to end
// and then starts as the one instance itself. No other answer of ours is this.
constexpr int kStartAfterEndStatus = 75;
// How long such a launch waits: the end waits for its own work only within a bound of its own.
constexpr std::chrono::seconds kEndingInstancePatience{60};
// How often it looks whether the bus has let the ending instance's name go.
constexpr std::chrono::milliseconds kNamePoll{20};

[[noreturn]] void end_process(ShellApplication& app, std::int32_t code) {
    updater::remove_unfinished_packages();
    if (app.shell) app.shell->shut_down();
    std::fflush(nullptr);
    if (app.terminated) {
        // As a SIGTERM always ended the program: whoever sent it sees the signal.
        std::signal(SIGTERM, SIG_DFL);
        std::raise(SIGTERM);
    }
    // Worker threads may still be running tasks: static destructors must not run under them.
    std::_Exit(code);
}

[[noreturn]] void fail_start(ShellApplication& app, const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    end_process(app, 101);
}

gboolean quit_event_loop(gpointer data) noexcept {
    g_application_quit(static_cast<ShellApplication*>(data)->application.get());
    return G_SOURCE_REMOVE;
}

// The windows and the tray go at once; the loop runs on (notifications need it) until what the
// application must still finish has finished, then stops.
void leave_event_loop(ShellApplication& app) {
    app.leaving = true;
    if (app.shell) app.shell->shut_down();
    const bool settling =
        app.before_exit && settle_before_exit(app.before_exit, [&app] { g_idle_add(&quit_event_loop, &app); });
    if (!settling) g_application_quit(app.application.get());
}

void handle_exit_request(ShellApplication& app, std::optional<std::int32_t> code) {
    // Ending already, with its code.
    if (app.leaving) return;
    RunEvent event{RunEventKind::ExitRequested, code, false};
    if (app.on_run_event) app.on_run_event(*app.shell, event);
    if (event.exit_refused) return;
    app.restarting = code == kRestartExitCode;
    app.exit_code = app.restarting ? 0 : code.value_or(0);
    leave_event_loop(app);
}

// A desktop logout: ended as an exit is, never refused and never a restart; a second one while the
// end waits ends the process at once.
gboolean on_terminate(gpointer data) noexcept {
    auto& app = *static_cast<ShellApplication*>(data);
    app.terminated = true;
    app.restarting = false;
    if (app.leaving) {
        g_application_quit(app.application.get());
    } else {
        run_guarded([&] { leave_event_loop(app); });
    }
    return G_SOURCE_CONTINUE;
}

// The new process registers the same name: the bus must have let it go first.
void release_application_name(ShellApplication& app) {
    // An application that is no longer registered has given its name back already.
    if (!g_application_get_is_registered(app.application.get())) return;
    GDBusConnection* bus = g_application_get_dbus_connection(app.application.get());
    const char* name = g_application_get_application_id(app.application.get());
    if (!bus || !name) return;
    GError* raw_error = nullptr;
    const vault::GVariantHandle reply(g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
        g_variant_new("(s)", name), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &raw_error));
    const vault::GErrorHandle error(raw_error);
}

[[noreturn]] void restart_process(ShellApplication& app) {
    updater::remove_unfinished_packages();
    if (app.shell) app.shell->shut_down();
    release_application_name(app);
    std::fflush(nullptr);
    // The instance lock's descriptor closes with the exec, so the new process takes the lock.
    if (!app.executable.empty()) exec_with_standard_streams_only(app.executable, app.restart_arguments);
    std::fprintf(stderr, "não foi possível reiniciar o Tavra Bot Desktop: %s\n", std::strerror(errno));
    std::_Exit(1);
}

// The event loop is ready: the windows that exist from the start, then setup, then the hook.
void start(ShellApplication& app) {
    for (const app::WindowDefinition& definition : app.shell->window_definitions()) {
        if (!definition.created_at_start) continue;
        if (const auto built = app.shell->build_window(definition); !built.ok()) {
            fail_start(app, window_not_built_text(definition.label, built.error()));
        }
    }
    if (app.setup) {
        if (const auto set_up = app.setup(*app.shell); !set_up.ok()) {
            fail_start(app, setup_failed_text(set_up.error()));
        }
    }
    RunEvent ready{RunEventKind::Ready, std::nullopt, false};
    if (app.on_run_event) app.on_run_event(*app.shell, ready);
}

// A launch's arguments may hold a callback link, authorization code included.
void wipe_arguments(gchar** arguments, int count) noexcept {
    for (int i = 0; i < count; ++i) {
        if (arguments[i]) sodium_memzero(arguments[i], std::strlen(arguments[i]));
    }
}

void wipe_arguments(std::vector<std::string>& arguments) noexcept {
    for (std::string& argument : arguments) core::wipe(argument);
}

int on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer data) noexcept {
    auto& app = *static_cast<ShellApplication*>(data);
    if (g_application_command_line_get_is_remote(command_line)) {
        // Its windows are gone and nothing is brought up any more: the launch would show nothing.
        // A restart shows the windows anew by itself.
        if (app.leaving && !app.restarting) return kStartAfterEndStatus;
        run_guarded([&] {
            SecondLaunch launch;
            int count = 0;
            const vault::GStrvHandle arguments(g_application_command_line_get_arguments(command_line, &count));
            for (int i = 0; i < count; ++i) launch.arguments.emplace_back(arguments.get()[i]);
            wipe_arguments(arguments.get(), count);
            if (const gchar* directory = g_application_command_line_get_cwd(command_line)) {
                launch.working_directory = directory;
            }
            // The deep-link service reads the launch first; the program's own callback comes after.
            if (app.deep_link && !launch.arguments.empty()) {
                app.deep_link->take_launch_arguments(std::span(launch.arguments).subspan(1));
            }
            if (app.on_second_instance) app.on_second_instance(*app.shell, launch);
            wipe_arguments(launch.arguments);
        });
        return 0;
    }
    if (!app.started) {
        app.started = true;
        // Setup waits for the loop itself to run, not for the command line's dispatch.
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer pending) noexcept -> gboolean {
                auto& started = *static_cast<ShellApplication*>(pending);
                // A SIGTERM that came first: nothing is to be brought up any more.
                if (started.leaving) return G_SOURCE_REMOVE;
                try {
                    start(started);
                } catch (...) {
                    fail_start(started, std::string(kSetupFailedText));
                }
                return G_SOURCE_REMOVE;
            },
            &app, nullptr);
    }
    return 0;
}

// What a desktop launcher sends (org.freedesktop.Application.Activate) is a launch without
// arguments: it goes where such a second launch goes.
void on_activate(GApplication*, gpointer data) noexcept {
    auto& app = *static_cast<ShellApplication*>(data);
    run_guarded([&] {
        if (app.on_second_instance) app.on_second_instance(*app.shell, SecondLaunch{});
    });
}

bool name_has_owner(GDBusConnection* bus, const char* name) {
    GError* raw_error = nullptr;
    const vault::GVariantHandle reply(g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &raw_error));
    const vault::GErrorHandle error(raw_error);
    if (!reply) return false;
    gboolean owned = FALSE;
    g_variant_get(reply.get(), "(b)", &owned);
    return owned != FALSE;
}

// A launch handed to an instance that was ending: once that process has gone (its lock, then its
// name on the bus), the launch starts again from the beginning, now the one instance, with its
// own arguments. Returns only when the other never ended or the start failed.
void start_after_ending_instance(ShellApplication& app, const std::string& application_id) {
    const auto deadline = std::chrono::steady_clock::now() + kEndingInstancePatience;
    bool ended = wait_until_instance_lock_free(g_get_user_runtime_dir(), application_id, deadline);
    // The bus the launch was handed over on: the application's run has let go of its registration.
    const auto bus = vault::adopt_object(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    while (ended && bus && name_has_owner(bus.get(), application_id.c_str())) {
        if (std::chrono::steady_clock::now() >= deadline) ended = false;
        std::this_thread::sleep_for(kNamePoll);
    }
    if (!ended) {
        wipe_arguments(app.restart_arguments);
        std::fprintf(stderr, "%s\n", std::string(kEndingInstanceText).c_str());
        return;
    }
    std::fflush(nullptr);
    if (app.executable.empty()) {
        errno = ENOENT;
    } else {
        exec_with_standard_streams_only(app.executable, app.restart_arguments);
    }
    wipe_arguments(app.restart_arguments);
    std::fprintf(stderr, "não foi possível iniciar o Tavra Bot Desktop: %s\n", std::strerror(errno));
}

}  // namespace

Result<ShellApplicationHandle, std::string> build_shell_application(ShellBuilder builder,
                                                                    app::ApplicationContext context, int argc,
                                                                    char** argv) {
    ShellApplicationHandle app(new ShellApplication);
    app->argc = argc;
    app->argv = argv;
    app->executable = updater::running_executable_path().value_or("");
    app->restart_arguments.assign(argv, argv + argc);
    // The launch's arguments, without the program's own name.
    const std::span<const char* const> launch_arguments(argv + std::min(argc, 1), argv + argc);
    // First, while no other thread reads the environment and before WebKit or its web processes do.
    const bool automation = confine_inspector_to_automation(launch_arguments);
    app->setup = std::move(builder.setup);
    app->on_second_instance = std::move(builder.on_second_instance);
    app->before_exit = std::move(builder.before_exit);

    // Windows place themselves, stay on top and grab keys: all of it needs X11, under Wayland too.
    gdk_set_allowed_backends("x11");
    if (context.config.product_name) g_set_application_name(context.config.product_name->c_str());

    bool single_instance = false;
    for (ShellService service : builder.services)
        single_instance = single_instance || service == ShellService::SingleInstance;
    if (!g_application_id_is_valid(context.config.identifier.c_str())) {
        return invalid_application_id_text(context.config.identifier);
    }
    const auto flags = static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_COMMAND_LINE |
                                                      (single_instance ? 0 : G_APPLICATION_NON_UNIQUE));
    app->application = vault::adopt_object(g_application_new(context.config.identifier.c_str(), flags));

    std::unique_ptr<GlobalShortcutService> shortcuts;
    std::shared_ptr<updater::UpdaterService> updater;
    ShellModules modules;
    bool display_open = false;
    // Every service but the single-instance check needs the display, so a second launch needs none.
    const auto open_display = [&]() -> Result<void, std::string> {
        if (display_open) return {};
        if (!gtk_init_check(nullptr, nullptr)) {
            const char* display = g_getenv("DISPLAY");
            return display_unavailable_text(display);
        }
        display_open = true;
        return {};
    };
    for (ShellService service : builder.services) {
        if (service != ShellService::SingleInstance) {
            if (const auto opened = open_display(); !opened) return opened.error();
        }
        switch (service) {
            case ShellService::SingleInstance: {
                GError* raw_error = nullptr;
                const gboolean registered = g_application_register(app->application.get(), nullptr, &raw_error);
                const vault::GErrorHandle error(raw_error);
                if (!registered) return instance_registration_text(error ? error->message : "");
                if (g_application_get_is_remote(app->application.get())) {
                    // A second launch: the running process gets the command line and answers the status.
                    const int status = g_application_run(app->application.get(), argc, argv);
                    wipe_arguments(argv + 1, argc - 1);
                    if (status != kStartAfterEndStatus) {
                        wipe_arguments(app->restart_arguments);
                        std::fflush(nullptr);
                        std::_Exit(status);
                    }
                    start_after_ending_instance(*app, context.config.identifier);
                    std::fflush(nullptr);
                    std::_Exit(1);
                }
                // The bus finds the running process only when both launches reach the same one: a
                // launch without a session bus, or beside a process that runs without one, is the
                // first on its own bus. The lock file keeps to one process across them all; such a
                // launch cannot hand its arguments over.
                if (take_instance_lock(g_get_user_runtime_dir(), context.config.identifier) ==
                    InstanceLock::HeldElsewhere) {
                    wipe_arguments(argv + 1, argc - 1);
                    std::fflush(nullptr);
                    std::_Exit(0);
                }
                break;
            }
            case ShellService::GlobalShortcut: shortcuts = make_x11_global_shortcut_service(); break;
            case ShellService::ProcessControl: modules.process_control = true; break;
            case ShellService::Updater: {
                if (!builder.run_in_background) break;
                const app::UpdaterSettings& configured = context.config.module_settings.updater;
                updater = std::make_shared<updater::UpdaterService>(
                    updater::UpdaterSettings{configured.endpoints, configured.public_key, context.package.version,
                                             app->executable},
                    builder.run_in_background);
                modules.updater = true;
                // This is the one process of the program now: a package file beside it is a
                // leftover of one that was killed while it downloaded.
                if (!app->executable.empty()) updater::remove_leftover_packages(app->executable);
                break;
            }
            case ShellService::DeepLink: {
                app->deep_link =
                    std::make_shared<DeepLinkService>(context.config.module_settings.deep_link.desktop_schemes);
                std::vector<std::string> arguments(launch_arguments.begin(), launch_arguments.end());
                // The service keeps its own copy of a link until setup hands it to its task.
                if (app->deep_link->take_launch_arguments(arguments)) {
                    wipe_arguments(argv + 1, argc - 1);
                    std::vector<std::string> link(app->restart_arguments.begin() + std::min(argc, 1),
                                                  app->restart_arguments.end());
                    app->restart_arguments.resize(std::min<std::size_t>(app->restart_arguments.size(), 1));
                    wipe_arguments(link);
                }
                wipe_arguments(arguments);
                break;
            }
            // These keep their state in their own modules; the shell holds nothing for them.
            case ShellService::Notification: break;
        }
    }
    if (const auto opened = open_display(); !opened) return opened.error();

    GtkShellSettings settings;
    settings.windows = context.config.windows;
    settings.grants = context.command_grants;
    settings.assets = context.assets;
    settings.bridge_script = app::shell_bridge_script();
    settings.window_icon = context.default_window_icon;
    settings.modules = modules;
    settings.command_handler = std::move(builder.command_handler);
    settings.window_event_hooks = std::move(builder.window_event_hooks);
    settings.deep_link = app->deep_link;
    settings.updater = std::move(updater);
    settings.data_folder_name = context.config.identifier;
    ShellApplication* raw = app.get();
    settings.automation.allowed = automation;
    settings.automation.application_name = context.config.product_name.value_or(context.config.identifier);
    settings.automation.version = context.package.version;
    settings.on_exit_request = [raw](std::optional<std::int32_t> code) { handle_exit_request(*raw, code); };
    app->shell = std::make_unique<GtkWindowShell>(std::move(settings), MainLoopQueue(),
                                                  make_status_notifier_tray_service(), std::move(shortcuts));
    return app;
}

void run_shell_application(ShellApplicationHandle handle, RunEventHook on_run_event) {
    ShellApplication& app = *handle.release();  // lives until the process ends
    app.on_run_event = std::move(on_run_event);
    g_signal_connect(app.application.get(), "command-line", G_CALLBACK(&on_command_line), &app);
    g_signal_connect(app.application.get(), "activate", G_CALLBACK(&on_activate), &app);
    // The application runs with or without windows; only an exit request that is let through ends it.
    g_application_hold(app.application.get());
    g_unix_signal_add(SIGTERM, &on_terminate, &app);
    g_application_run(app.application.get(), app.argc, app.argv);

    RunEvent exit{RunEventKind::Exit, app.exit_code, false};
    run_guarded([&] {
        if (app.on_run_event) app.on_run_event(*app.shell, exit);
    });
    if (app.restarting) restart_process(app);
    end_process(app, app.exit_code);
}

}  // namespace tavra::shell
