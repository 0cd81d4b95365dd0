/*
 * Finds a page command's entry, with its id and the way it is run, from the exact bytes of its
 * name. The table and an index over its name lengths are both built at compile time, so a lookup
 * changes no state and needs no lock or set-up call. A lookup picks the run of entries as long as
 * the name and compares only those. This works only while the table stays sorted by name length,
 * which a static assertion enforces.
 */
#include "desktop/command_table.hpp"

#include <array>
#include <span>

namespace tavra::desktop {
namespace {

using enum CommandId;
using enum CommandRun;

// Grouped by name length; the group of a length is the run of entries that share it.
constexpr std::array kCommands{
    CommandEntry{"send_text_message", send_text_message, Task},
    CommandEntry{"secure_vault_status", secure_vault_status, InlineAnswer},
    CommandEntry{"read_quorvane_inbox", read_quorvane_inbox, Task},
    CommandEntry{"notify_avatar_notice", notify_avatar_notice, InlineAnswer},
    CommandEntry{"begin_canary_pairing", begin_canary_pairing, Task},
    CommandEntry{"open_canary_approval", open_canary_approval, InCall, true},
    CommandEntry{"forget_local_pairing", forget_local_pairing, InCredentialLane},
    CommandEntry{"read_unified_history", read_unified_history, Task},
    CommandEntry{"begin_quorvane_login", begin_quorvane_login, Task},
    CommandEntry{"open_main_from_avatar", open_main_from_avatar, InlineAnswer},
    CommandEntry{"redeem_canary_pairing", redeem_canary_pairing, Task},
    CommandEntry{"send_quorvane_message", send_quorvane_message, Task},
    CommandEntry{"read_quorvane_history", read_quorvane_history, Task},
    CommandEntry{"set_avatar_visual_state", set_avatar_visual_state, InlineAnswer},
    CommandEntry{"send_message_with_media", send_message_with_media, Task},
    CommandEntry{"pairing_transport_status", pairing_transport_status, InlineAnswer, true},
    CommandEntry{"read_quorvane_continuity", read_quorvane_continuity, Task},
    CommandEntry{"quorvane_connection_status", quorvane_connection_status, InlineAnswer, true},
    CommandEntry{"forget_quorvane_connection", forget_quorvane_connection, InCredentialLane},
    CommandEntry{"refresh_quorvane_connection", refresh_quorvane_connection, Task},
    CommandEntry{"archive_quorvane_continuity", archive_quorvane_continuity, Task},
    CommandEntry{"poll_quorvane_proactive_events", poll_quorvane_proactive_events, Task},
    CommandEntry{"refresh_connection_capabilities", refresh_connection_capabilities, Task},
    CommandEntry{"apply_quorvane_proactive_action", apply_quorvane_proactive_action, Task},
    CommandEntry{"send_quorvane_message_with_media", send_quorvane_message_with_media, Task},
    CommandEntry{"complete_quorvane_browser_approval", complete_quorvane_browser_approval, Task},
};

// Both bounds must match the table's first and last names; grouped_by_length() stops the build
// when they don't.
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
        // A name outside the two bounds would index past the array, which is an error in constant
        // evaluation, so it can't compile.
        Slot& slot = slots[kCommands[i].name.size() - kShortest];
        // Only the first entry of a length sets the start: length 19 has entries 1 and 2, so slot
        // 2 becomes first 1, count 2.
        if (slot.count == 0) slot.first = i;
        ++slot.count;
    }
    return slots;
}

constexpr auto kSlots = make_slots();

constexpr bool grouped_by_length() {
    for (std::size_t i = 1; i < kCommands.size(); ++i) {
        // Equal lengths may follow each other; only a drop would split a run and make its slot
        // cover the wrong entries.
        if (kCommands[i].name.size() < kCommands[i - 1].name.size()) return false;
    }
    return kCommands.front().name.size() == kShortest && kCommands.back().name.size() == kLongest;
}
static_assert(grouped_by_length(), "the slots take each length's names as one run");

}  // namespace

const CommandEntry* find_command(std::string_view name) noexcept {
    // Must come before the subtraction below, which would wrap around for a shorter name, the
    // empty one included.
    if (name.size() < kShortest || name.size() > kLongest) return nullptr;
    const Slot& slot = kSlots[name.size() - kShortest];
    // A length without commands, such as 18, has count 0, so the loop body doesn't run.
    for (const CommandEntry& entry : std::span(kCommands).subspan(slot.first, slot.count)) {
        // The entry lives in the static table, so the pointer stays valid for the whole run.
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

}  // namespace tavra::desktop
