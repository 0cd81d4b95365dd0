#pragma once

#include <cstdint>
#include <string_view>

namespace tavra::desktop {

// The 26 page commands, in the order of the name table. The enumerators spell the page's own command
// names, the one exception to the naming rule for enumerators.
// NOLINTBEGIN(readability-identifier-naming)
enum class CommandId : std::uint8_t {
    send_text_message,
    secure_vault_status,
    read_quorvane_inbox,
    notify_avatar_notice,
    begin_canary_pairing,
    open_canary_approval,
    forget_local_pairing,
    read_unified_history,
    begin_quorvane_login,
    open_main_from_avatar,
    redeem_canary_pairing,
    send_quorvane_message,
    read_quorvane_history,
    set_avatar_visual_state,
    send_message_with_media,
    pairing_transport_status,
    read_quorvane_continuity,
    quorvane_connection_status,
    forget_quorvane_connection,
    refresh_quorvane_connection,
    archive_quorvane_continuity,
    poll_quorvane_proactive_events,
    refresh_connection_capabilities,
    apply_quorvane_proactive_action,
    send_quorvane_message_with_media,
    complete_quorvane_browser_approval,
};
// NOLINTEND(readability-identifier-naming)

// How a command is run: answered by the dispatcher itself, run within the call (local work only),
// as one task on the worker pool (everything that talks to the service), or in the credential lane
// (local work on the credential store, which may block as long as the store does).
enum class CommandRun : std::uint8_t { InlineAnswer, InCall, Task, InCredentialLane };

struct CommandEntry {
    std::string_view name;
    CommandId id;
    CommandRun run;
    // Reads what the credential lane's work changes: while such work waits or runs, the command runs
    // as a task behind it instead. Task commands always come after the work queued before them.
    bool after_credential_work = false;
};

// The command whose name equals `name` byte for byte; nullptr for any other name. Looks at the
// length first, so most foreign names cost one comparison.
[[nodiscard]] const CommandEntry* find_command(std::string_view name) noexcept;

}  // namespace tavra::desktop
