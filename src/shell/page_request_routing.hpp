#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "app/command_grants.hpp"
#include "core/result.hpp"
#include "shell/bridge_message.hpp"
#include "shell/event_subscriptions.hpp"
#include "shell/page_call.hpp"
#include "shell/shell_operations.hpp"

namespace tavra::shell {

// Where a page's request came from and what it may reach there.
struct PageRequestSource {
    const app::GrantTable& grants;
    ShellModules modules;
    std::string_view caller_label;  // the window whose page sent the request
    app::PageOrigin origin = app::PageOrigin::Remote;
    EventSubscriptions& subscriptions;  // of that page's current load
};

// Takes an application command call; false for a name nobody handles. A taken call is answered by
// whoever took it, now or later.
using CommandRunner = std::function<bool(PageCommandCall)>;

// What the window shell still has to do once a request is routed: carry out the effect on the
// calling window, then give the answer, if the route left one to give.
struct PageRoute {
    ShellEffect effect = ShellEffect::None;
    std::int32_t exit_code = 0;  // for ExitApplication
    std::optional<PageAnswer> answer;
    UpdaterCall updater{};  // for the updater's and resources' effects
};

// A request that could not be read is refused; an application command goes to `run_command` with
// `reply`, unless the page is not ours; a shell operation is checked and decided here.
[[nodiscard]] PageRoute route_page_request(const PageRequestSource& source,
                                           Result<BridgeRequest, BridgeMessageError> request, const PageReply& reply,
                                           const CommandRunner& run_command);

}  // namespace tavra::shell
