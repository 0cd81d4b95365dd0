/*
 * Sorts one page request into a refusal, an application command or a shell operation, and returns
 * what is left for the window shell to do. Commands travel with the reply channel to the runner,
 * while shell operations are run here against the source's grants and their outcome is translated
 * into a route.
 */
#include "shell/page_request_routing.hpp"

#include <string>
#include <utility>

#include "shell/shell_error_texts.hpp"

namespace tavra::shell {
namespace {

PageRoute refused(std::string text) { return PageRoute{ShellEffect::None, 0, PageAnswer{false, std::move(text)}, {}}; }

}  // namespace

PageRoute route_page_request(const PageRequestSource& source, Result<BridgeRequest, BridgeMessageError> request,
                             const PageReply& reply, const CommandRunner& run_command) {
    if (!request) return refused(std::string(kMalformedMessageText));
    if (request->kind == BridgeRequestKind::Command) {
        // The application's commands check their calling window themselves; a page that is not
        // ours calls none of them.
        if (source.origin != app::PageOrigin::Application) {
            return refused(operation_not_permitted_text(request->name));
        }
        // Copied first because the name is moved into the call, and the refusal below still needs
        // it.
        std::string name = request->name;
        const bool handled =
            run_command && run_command(PageCommandCall{std::move(request->name), std::move(request->args),
                                                       std::string(source.caller_label), reply});
        // Whoever took the call holds the reply, so the route carries no answer and no effect.
        if (handled) return PageRoute{};
        return refused(unknown_command_text(name));
    }
    const ShellOperationCall call{request->module, request->name, request->args, source.caller_label, source.origin};
    ShellOperationOutcome outcome = run_shell_operation(source.grants, call, source.modules, source.subscriptions);
    // The effect still has to be carried out now, even though the answer comes later.
    if (outcome.answered_later) return PageRoute{outcome.effect, 0, std::nullopt, outcome.updater};
    return PageRoute{outcome.effect, outcome.exit_code, std::move(outcome.answer), outcome.updater};
}

}  // namespace tavra::shell
