#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "app/command_grants.hpp"
#include "core/json_arguments.hpp"
#include "shell/event_subscriptions.hpp"
#include "shell/page_call.hpp"

namespace tavra::shell {

// One call of a shell operation by a page.
struct ShellOperationCall {
    std::string_view module;
    std::string_view operation;
    const core::JsonArguments& args;
    std::string_view caller_label;  // the window whose page made the call
    app::PageOrigin origin = app::PageOrigin::Remote;
};

// What the window shell still has to do for the calling window once the call is decided.
enum class ShellEffect : std::uint8_t {
    None,
    HideWindow,
    StartDragging,
    ToggleMaximize,
    ExitApplication,
    RestartApplication,
    // The updater's and the resources' operations, which the window shell answers once done.
    CheckForUpdate,
    DownloadAndInstallUpdate,
    ReleaseResource,
};

// What an updater or resource operation asked for.
struct UpdaterCall {
    std::chrono::milliseconds timeout{0};  // CheckForUpdate, DownloadAndInstallUpdate
    std::uint64_t rid = 0;                 // DownloadAndInstallUpdate, ReleaseResource
    std::uint64_t channel = 0;             // DownloadAndInstallUpdate: the page's callback for progress
};

struct ShellOperationOutcome {
    ShellEffect effect = ShellEffect::None;
    std::int32_t exit_code = 0;  // for ExitApplication
    PageAnswer answer;
    bool answered_later = false;  // the window shell answers once the effect is done; `answer` is unused
    UpdaterCall updater{};
};

struct ShellModules {
    bool process_control = false;  // whether the process-control service is registered
    bool updater = false;          // whether the application updater is registered
};

// The exit code that asks the shell to start the program anew once the event loop has ended.
inline constexpr std::int32_t kRestartExitCode = 0x7fffffff;

// Checks the call against the grant table, then carries out the operations the pages use: event
// subscriptions, moving, maximising and hiding the caller's own window, the exit with a code and the
// restart, and reads the updater's and resources' calls for the window shell. A page only ever acts on
// its own window. Every other operation, granted or not, is refused.
[[nodiscard]] ShellOperationOutcome run_shell_operation(const app::GrantTable& grants, const ShellOperationCall& call,
                                                        ShellModules modules, EventSubscriptions& subscriptions);

}  // namespace tavra::shell
