#include "desktop/command_table.hpp"

#include <array>
#include <span>

namespace tavra::desktop {
namespace {

using enum CommandId;
using enum CommandRun;

// Grouped by name length; the group of a length is the run of entries that share it.
constexpr std::array kCommands{
    CommandEntry{"send_text_message", send_text_message, task},
    CommandEntry{"secure_vault_status", secure_vault_status, inline_answer},
    CommandEntry{"read_quorvane_inbox", read_quorvane_inbox, task},
    CommandEntry{"notify_avatar_notice", notify_avatar_notice, inline_answer},
    CommandEntry{"begin_canary_pairing", begin_canary_pairing, task},
    CommandEntry{"open_canary_approval", open_canary_approval, in_call},
    CommandEntry{"forget_local_pairing", forget_local_pairing, in_call},
    CommandEntry{"read_unified_history", read_unified_history, task},
    CommandEntry{"begin_quorvane_login", begin_quorvane_login, task},
    CommandEntry{"open_main_from_avatar", open_main_from_avatar, inline_answer},
    CommandEntry{"redeem_canary_pairing", redeem_canary_pairing, task},
    CommandEntry{"send_quorvane_message", send_quorvane_message, task},
    CommandEntry{"read_quorvane_history", read_quorvane_history, task},
    CommandEntry{"set_avatar_visual_state", set_avatar_visual_state, inline_answer},
    CommandEntry{"send_message_with_media", send_message_with_media, task},
    CommandEntry{"pairing_transport_status", pairing_transport_status, inline_answer},
    CommandEntry{"read_quorvane_continuity", read_quorvane_continuity, task},
    CommandEntry{"quorvane_connection_status", quorvane_connection_status, inline_answer},
    CommandEntry{"forget_quorvane_connection", forget_quorvane_connection, in_call},
    CommandEntry{"refresh_quorvane_connection", refresh_quorvane_connection, task},
    CommandEntry{"archive_quorvane_continuity", archive_quorvane_continuity, task},
    CommandEntry{"poll_quorvane_proactive_events", poll_quorvane_proactive_events, task},
    CommandEntry{"refresh_connection_capabilities", refresh_connection_capabilities, task},
    CommandEntry{"apply_quorvane_proactive_action", apply_quorvane_proactive_action, task},
    CommandEntry{"send_quorvane_message_with_media", send_quorvane_message_with_media, task},
    CommandEntry{"complete_quorvane_browser_approval", complete_quorvane_browser_approval, task},
};

constexpr std::size_t kShortest = 17;
constexpr std::size_t kLongest = 34;

struct Slot {
    std::size_t first = 0;
    std::size_t count = 0;
};

// One slot per length from the shortest to the longest name; lengths no command has stay empty.
constexpr std::array<Slot, kLongest - kShortest + 1> make_slots() {
    std::array<Slot, kLongest - kShortest + 1> slots{};
    for (std::size_t i = 0; i < kCommands.size(); ++i) {
        Slot& slot = slots[kCommands[i].name.size() - kShortest];
        if (slot.count == 0) slot.first = i;
        ++slot.count;
    }
    return slots;
}

constexpr auto kSlots = make_slots();

constexpr bool grouped_by_length() {
    for (std::size_t i = 1; i < kCommands.size(); ++i) {
        if (kCommands[i].name.size() < kCommands[i - 1].name.size()) return false;
    }
    return kCommands.front().name.size() == kShortest && kCommands.back().name.size() == kLongest;
}
static_assert(grouped_by_length(), "the slots take each length's names as one run");

}  // namespace

const CommandEntry* find_command(std::string_view name) noexcept {
    if (name.size() < kShortest || name.size() > kLongest) return nullptr;
    const Slot& slot = kSlots[name.size() - kShortest];
    for (const CommandEntry& entry : std::span(kCommands).subspan(slot.first, slot.count)) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

}  // namespace tavra::desktop
