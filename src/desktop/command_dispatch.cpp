#include "desktop/command_dispatch.hpp"

#include <optional>
#include <utility>

#include "app/window_definitions.hpp"
#include "commands/inbox_command.hpp"
#include "commands/notice_commands.hpp"
#include "commands/pairing_chat_commands.hpp"
#include "commands/pairing_commands.hpp"
#include "commands/quorvane_chat_commands.hpp"
#include "commands/quorvane_connection_commands.hpp"
#include "commands/quorvane_history_command.hpp"
#include "commands/quorvane_login_commands.hpp"
#include "commands/recent_work_commands.hpp"
#include "commands/unified_history_command.hpp"
#include "desktop/command_table.hpp"
#include "desktop/credential_lane.hpp"
#include "desktop/status_avatar_commands.hpp"
#include "pairing_client/device_pairing.hpp"
#include "shell/shell_error_texts.hpp"

namespace tavra::desktop {
namespace {

using commands::CommandAnswer;

CommandAnswer run_command(CommandId id, DesktopApp& app, shell::WindowShell& shell,
                          const shell::PageCommandCall& call) {
    const std::string_view window = call.window_label;
    vault::CredentialStore& store = *app.credential_store;
    switch (id) {
        case CommandId::secure_vault_status: return secure_vault_status(app.vault, window);
        case CommandId::pairing_transport_status: return pairing_transport_status(app.pairing, window);
        case CommandId::quorvane_connection_status: return quorvane_connection_status(app.connection, window);
        case CommandId::notify_avatar_notice: return notify_avatar_notice(shell, window);
        case CommandId::set_avatar_visual_state: return set_avatar_visual_state(shell, window, call.args);
        case CommandId::open_main_from_avatar: return open_main_from_avatar(shell, window);
        case CommandId::begin_quorvane_login:
            return commands::begin_quorvane_login(app.connection, store, *app.browser, window);
        case CommandId::complete_quorvane_browser_approval:
            return commands::complete_quorvane_browser_approval(app.connection, store, window);
        case CommandId::refresh_quorvane_connection:
            return commands::refresh_quorvane_connection(app.connection, store, window);
        case CommandId::forget_quorvane_connection:
            return commands::forget_quorvane_connection(app.connection, store, window);
        case CommandId::send_quorvane_message:
            return commands::send_quorvane_message(app.connection, store, window, call.args);
        case CommandId::send_quorvane_message_with_media:
            return commands::send_quorvane_message_with_media(app.connection, store, window, call.args);
        case CommandId::read_quorvane_history:
            return commands::read_quorvane_history(app.connection, store, window, call.args);
        case CommandId::read_quorvane_continuity:
            return commands::read_quorvane_continuity(app.connection, store, window, call.args);
        case CommandId::archive_quorvane_continuity:
            return commands::archive_quorvane_continuity(app.connection, store, window, call.args);
        case CommandId::read_quorvane_inbox:
            return commands::read_quorvane_inbox(app.connection, store, window, call.args);
        case CommandId::poll_quorvane_proactive_events:
            return commands::poll_quorvane_proactive_events(app.connection, store, *app.notifier, window, call.args);
        case CommandId::apply_quorvane_proactive_action:
            return commands::apply_quorvane_proactive_action(app.connection, store, window, call.args);
        case CommandId::begin_canary_pairing: return commands::begin_canary_pairing(app.pairing, store, window);
        case CommandId::open_canary_approval: return commands::open_canary_approval(app.pairing, *app.browser, window);
        case CommandId::redeem_canary_pairing: return commands::redeem_canary_pairing(app.pairing, store, window);
        case CommandId::forget_local_pairing: return commands::forget_local_pairing(app.pairing, store, window);
        case CommandId::refresh_connection_capabilities:
            return commands::refresh_connection_capabilities(app.pairing, store, window);
        case CommandId::send_text_message: return commands::send_text_message(app.pairing, store, window, call.args);
        case CommandId::send_message_with_media:
            return commands::send_message_with_media(app.pairing, store, window, call.args);
        case CommandId::read_unified_history: return commands::read_unified_history(app.pairing, store, window);
    }
    // Only a value outside the command table gets here.
    return commands::failure_answer(shell::kUnansweredCallText);
}

void answer(const shell::PageReply& reply, CommandAnswer answer) {
    if (answer.kind == CommandAnswer::Kind::Value) {
        reply.resolve(std::move(answer.text));
    } else {
        reply.reject(std::move(answer.text));
    }
}

// What a forget command removes.
std::optional<ForgetTarget> forgotten_by(CommandId id) {
    if (id == CommandId::forget_quorvane_connection) return ForgetTarget::Connection;
    if (id == CommandId::forget_local_pairing) return ForgetTarget::Pairing;
    return std::nullopt;
}

// What a start stores anew once it completes.
std::optional<ForgetTarget> stored_anew_by(CommandId id) {
    if (id == CommandId::begin_quorvane_login) return ForgetTarget::Connection;
    if (id == CommandId::begin_canary_pairing) return ForgetTarget::Pairing;
    return std::nullopt;
}

CommandAnswer run_after_left_over_forget(CommandId id, DesktopApp& app, shell::WindowShell& shell,
                                         const shell::PageCommandCall& call) {
    // A credential stored while an earlier run's forget of it is still undone would be removed by
    // the next start.
    if (const auto target = stored_anew_by(id); target && !finish_left_over_forget(app, *target)) {
        return commands::failure_answer(*target == ForgetTarget::Connection ? commands::kBeginLoginFailure
                                                                            : commands::kBeginPairingFailure);
    }
    return run_command(id, app, shell, call);
}

// `asked`: the forget this call marked when it was asked.
void run_and_answer(CommandId id, DesktopApp& app, shell::WindowShell& shell, const shell::PageCommandCall& call,
                    std::optional<ForgetTarget> asked = std::nullopt) {
    try {
        CommandAnswer result = run_after_left_over_forget(id, app, shell, call);
        // Before the answer: a page told of the forget finds the mark as the forget left it.
        if (asked) forget_ran(app.forgets, *asked, result.kind == CommandAnswer::Kind::Value, true);
        answer(call.reply, std::move(result));
    } catch (...) {
        // The reply, released unanswered, tells the page that the command ended without an answer.
    }
}

}  // namespace

bool dispatch_command(DesktopApp& app, shell::WindowShell& shell, shell::PageCommandCall call) noexcept {
    const CommandEntry* command = find_command(call.name);
    if (!command) return false;
    const CommandId id = command->id;
    try {
        if (command->run == CommandRun::InCredentialLane) {
            // Only the main window may forget; a call it refuses leaves no mark.
            std::optional<ForgetTarget> asked = forgotten_by(id);
            if (call.window_label != app::kMainWindowLabel) asked.reset();
            if (asked) forget_asked(app.forgets, *asked);
            // Dropped unrun when no task can start: the call's reply then answers for it, and the
            // mark leaves the forget to the next start.
            static_cast<void>(run_in_credential_lane(
                app.credential_lane, app.tasks,
                [&app, &shell, id, asked, call = std::move(call)] { run_and_answer(id, app, shell, call, asked); }));
            return true;
        }
        const bool in_call = command->run != CommandRun::Task;
        if (in_call && (!command->after_credential_work || credential_lane_idle(app.credential_lane))) {
            run_and_answer(id, app, shell, call);
            return true;
        }
        // A task waits for the credential store or a token refresh on its own pool: any number of
        // them held by a keyring that hangs leaves the rest (status reads among it) threads to run on.
        core::TaskPool& pool = command->run == CommandRun::Task ? app.credential_tasks : app.tasks;
        // Queued here, on the calling thread: the command comes after exactly the work queued before
        // it. A task the pool cannot start is dropped with the call, whose reply then answers for it.
        static_cast<void>(run_after_credential_lane(
            app.credential_lane, pool,
            [&app, &shell, id, call = std::move(call)] { run_and_answer(id, app, shell, call); }));
    } catch (...) {
    }
    return true;
}

bool finish_left_over_forget(DesktopApp& app, ForgetTarget target) noexcept {
    try {
        if (!forget_left_over(app.forgets, target)) return true;
        vault::CredentialStore& store = *app.credential_store;
        const bool done = target == ForgetTarget::Connection ? quorvane::forget_connection(app.connection, store).ok()
                                                             : pairing::forget_pairing_locally(app.pairing, store).ok();
        forget_ran(app.forgets, target, done, false);
        return done;
    } catch (...) {
        return false;
    }
}

}  // namespace tavra::desktop
