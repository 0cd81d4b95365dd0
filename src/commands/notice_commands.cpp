#include "commands/notice_commands.hpp"

#include <string>
#include <utility>

#include "commands/activity_arguments.hpp"
#include "commands/command_arguments.hpp"
#include "commands/connection_command.hpp"
#include "quorvane_client/notice_exchange.hpp"

namespace tavra::commands {

namespace {

constexpr std::string_view kNoticeActionCommand = "apply_quorvane_proactive_action";

std::string_view notification_body(const quorvane::RemoteProactiveEvent& event) noexcept {
    return event.notificationPrivacy == "safe_summary" ? std::string_view(event.title) : kGenericNoticeBody;
}

CommandAnswer poll(quorvane::QuorvaneConnectionState& state, vault::CredentialStore& store, DesktopNotifier& notifier) {
    // Once a notice is acknowledged the service never offers it again: the poll runs to its
    // notifications even when the program is asked to end, and an ending program starts none.
    const auto committing = core::CommittedSection::enter(state.committed);
    if (!committing) return failure_answer(kNoticePollFailure);
    const quorvane::NoticePoll polled = quorvane::poll_proactive_notices(state, store);
    if (polled.acknowledged) {
        for (const quorvane::RemoteProactiveEvent& event : *polled.acknowledged) {
            notifier.show_notification(kNoticeNotificationTitle, notification_body(event));
        }
    }
    // A notice the service took as delivered reaches the page through the inbox when it could be
    // read, and through the acknowledged list only when it could not.
    if (polled.inbox) return value_answer(quorvane::write_proactive_events(*polled.inbox));
    if (polled.acknowledged) return value_answer(quorvane::write_proactive_events(*polled.acknowledged));
    return failure_answer(kNoticePollFailure);
}

}  // namespace

CommandAnswer poll_quorvane_proactive_events(quorvane::QuorvaneConnectionState& state, vault::CredentialStore& store,
                                             DesktopNotifier& notifier, std::string_view window_label,
                                             const core::JsonArguments&) noexcept {
    return run_connected_main_window_command(state, window_label, kNoticePollNotConnected, kNoticePollFailure,
                                             [&] { return poll(state, store, notifier); });
}

CommandAnswer apply_quorvane_proactive_action(quorvane::QuorvaneConnectionState& state, vault::CredentialStore& store,
                                              std::string_view window_label,
                                              const core::JsonArguments& page_arguments) noexcept {
    try {
        const auto arguments = core::read_arguments<NoticeActionArguments>(page_arguments);
        if (!arguments) return invalid_arguments_answer(kNoticeActionCommand, arguments.error());
        return run_connected_main_window_command(
            state, window_label, kNoticeActionNotConnected, kNoticeActionFailure, [&] {
                const auto applied = quorvane::apply_notice_action(state, store, arguments->eventId,
                                                                   arguments->actionId, arguments->action);
                if (!applied) return failure_answer(kNoticeActionFailure);
                return value_answer(*applied ? "true" : "false");
            });
    } catch (...) {
        return failure_answer(kNoticeActionFailure);
    }
}

}  // namespace tavra::commands
