#include "desktop/command_dispatch.hpp"

#include <utility>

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

void run_and_answer(CommandId id, DesktopApp& app, shell::WindowShell& shell, const shell::PageCommandCall& call) {
    try {
        answer(call.reply, run_command(id, app, shell, call));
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
            // Dropped unrun when no task can start: the call's reply then answers for it.
            static_cast<void>(run_in_credential_lane(
                app.credential_lane, app.tasks,
                [&app, &shell, id, call = std::move(call)] { run_and_answer(id, app, shell, call); }));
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

}  // namespace tavra::desktop
