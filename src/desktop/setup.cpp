#include "desktop/setup.hpp"

#include "app/window_definitions.hpp"
#include "desktop/command_dispatch.hpp"
#include "desktop/credential_lane.hpp"
#include "desktop/deep_links.hpp"
#include "desktop/global_shortcut_binding.hpp"
#include "desktop/main_window.hpp"
#include "desktop/tray_menu.hpp"
#include "desktop/window_placement.hpp"
#include "shell/shell_error_texts.hpp"

namespace tavra::desktop {
namespace {

SetupError shell_failure(SetupStep step, shell::ShellError error) {
    return SetupError{step, std::string(shell::shell_error_text(error))};
}

// The primary monitor is used even when the window was created on another one.
void place_and_show_main_window(shell::WindowShell& shell) {
    if (const auto window = main_window(shell)) {
        const auto monitor = shell.primary_monitor();
        if (monitor && *monitor) {
            if (const auto size = shell.outer_size(window->label)) {
                const auto position = top_right_position((*monitor)->work_area, *size, kMainWindowMargin);
                static_cast<void>(shell.set_position(window->label, position));
            }
        }
    }
    show_main_window(shell);
}

Result<void, SetupError> build_avatar_window(shell::WindowShell& shell) {
    const app::WindowDefinition* definition =
        app::find_window_definition(shell.window_definitions(), app::kAvatarWindowLabel);
    if (!definition) return SetupError{SetupStep::AvatarWindow, std::string(app::kAvatarDefinitionMissingText)};
    const std::string_view label = definition->label;
    if (const auto built = shell.build_window(*definition); !built.ok()) {
        return shell_failure(SetupStep::AvatarWindow, built.error());
    }
    const auto monitor = shell.primary_monitor();
    if (!monitor) return shell_failure(SetupStep::AvatarWindow, monitor.error());
    if (*monitor) {
        const auto size = shell.outer_size(label);
        if (!size) return shell_failure(SetupStep::AvatarWindow, size.error());
        const auto position = bottom_right_position((*monitor)->work_area, *size, kAvatarWindowMargin);
        if (const auto placed = shell.set_position(label, position); !placed.ok()) {
            return shell_failure(SetupStep::AvatarWindow, placed.error());
        }
    }
    // A plain show: the avatar never takes the focus from what the user is doing.
    if (const auto shown = shell.request(label, shell::WindowRequest::Show); !shown.ok()) {
        return shell_failure(SetupStep::AvatarWindow, shown.error());
    }
    return {};
}

}  // namespace

Result<void, SetupError> setup_app(shell::WindowShell& shell, DesktopApp& app) {
    vault::init_secure_vault_status(app.vault);

    if (!app.credential_store) return shell_failure(SetupStep::ConnectionStatus, shell::ShellError::ServiceMissing);
    // A keyring that is slow to answer must not keep the windows from showing: the read waits its
    // turn in the lane, and every command (the start-up links' tasks included) comes after it. A
    // forget that an earlier run ended before comes first: the connection it removes never reads as
    // connected, whether or not the store lets it go now.
    find_left_over_forgets(app.forgets);
    const auto bootstrap = [&app] {
        static_cast<void>(finish_left_over_forget(app, ForgetTarget::Pairing));
        if (forget_left_over(app.forgets, ForgetTarget::Connection)) {
            if (!finish_left_over_forget(app, ForgetTarget::Connection)) {
                quorvane::set_connection_status(app.connection, quorvane::ConnectionStatus{});
            }
        } else {
            quorvane::bootstrap_connection_status(app.connection, *app.credential_store);
        }
    };
    if (!run_in_credential_lane(app.credential_lane, app.tasks, bootstrap)) bootstrap();

    shell::DeepLinkService* links = shell.deep_link();
    if (!links) return shell_failure(SetupStep::DeepLinkSubscription, shell::ShellError::ServiceMissing);
    connect_deep_links(app, shell, *links);

    place_and_show_main_window(shell);

    if (const auto tray = build_tray(shell); !tray.ok()) {
        const TrayBuildFailure failure = tray.error();
        return SetupError{failure.step == TrayBuildStep::Menu ? SetupStep::TrayMenu : SetupStep::TrayIcon,
                          failure.text};
    }

    if (auto avatar = build_avatar_window(shell); !avatar.ok()) return avatar;

    shell::GlobalShortcutService* shortcuts = shell.global_shortcut();
    if (!shortcuts) return shell_failure(SetupStep::GlobalShortcut, shell::ShellError::ServiceMissing);
    register_main_window_shortcut(shell, *shortcuts, app.write_error_line);
    return {};
}

}  // namespace tavra::desktop
