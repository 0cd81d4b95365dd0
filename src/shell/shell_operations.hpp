#pragma once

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
};

struct ShellOperationOutcome {
    ShellEffect effect = ShellEffect::None;
    std::int32_t exit_code = 0;  // for ExitApplication
    PageAnswer answer;
};

struct ShellModules {
    bool process_control = false;  // whether the process-control service is registered
};

// Checks the call against the grant table, then carries out the operations the pages use: event
// subscriptions, moving, maximising and hiding the caller's own window, and the exit with a code. A page only
// ever acts on its own window. Every other operation, granted or not, is refused.
[[nodiscard]] ShellOperationOutcome run_shell_operation(const app::GrantTable& grants, const ShellOperationCall& call,
                                                        ShellModules modules, EventSubscriptions& subscriptions);

}  // namespace tavra::shell
