#pragma once

// The account's proactive notices for the main window: the poll that shows new notices as desktop
// notifications and answers the current list, and the snooze or dismissal of one notice.

#include <string_view>

#include "commands/command_answer.hpp"
#include "commands/desktop_notifier.hpp"
#include "core/json_arguments.hpp"
#include "quorvane_client/connection_state.hpp"
#include "secure_vault/credential_store.hpp"

namespace tavra::commands {

// Another window than `main` gets the not-connected texts too.
inline constexpr std::string_view kNoticePollNotConnected = "conecte sua conta Tavra Bot antes de consultar avisos";
inline constexpr std::string_view kNoticePollFailure = "não foi possível atualizar seus avisos agora";
inline constexpr std::string_view kNoticeActionNotConnected = "conecte sua conta Tavra Bot antes de atualizar avisos";
inline constexpr std::string_view kNoticeActionFailure = "não foi possível atualizar este aviso agora";

inline constexpr std::string_view kNoticeNotificationTitle = "Tavra Bot";
// The body of a notice that does not let its title be shown.
inline constexpr std::string_view kGenericNoticeBody = "Você recebeu uma nova atualização no Tavra Bot.";

// No arguments (whatever is passed is not looked at). Claims and acknowledges new notices, reads the
// current list, then shows one notification per acknowledged notice in claim order, and only then
// answers: the current list when it could be read, else the acknowledged notices, else the failure
// text; a program that is ending starts no poll (the failure text). Blocks on the network (worker
// pool).
[[nodiscard]] CommandAnswer poll_quorvane_proactive_events(quorvane::QuorvaneConnectionState& state,
                                                           vault::CredentialStore& store, DesktopNotifier& notifier,
                                                           std::string_view window_label,
                                                           const core::JsonArguments& arguments) noexcept;

// Arguments {"eventId", "actionId", "action"} (texts). Answers the bare boolean the service gave
// (false: the notice expired or had changed already), or one of the texts above. Blocks on the
// network (worker pool).
[[nodiscard]] CommandAnswer apply_quorvane_proactive_action(quorvane::QuorvaneConnectionState& state,
                                                            vault::CredentialStore& store,
                                                            std::string_view window_label,
                                                            const core::JsonArguments& arguments) noexcept;

}  // namespace tavra::commands
