/*
 * Keeps the record of unfinished forgets in two places: counts and flags in memory, and one mark
 * file per target whose mere existence carries the record to the next start. Asking raises the
 * count and writes the mark; running lowers it and removes the mark once nothing is outstanding.
 * File work is done under the same mutex as the counts, so a mark cannot be removed between
 * another thread's count and its write.
 */
#include "desktop/pending_forgets.hpp"

#include <cstdlib>
#include <fstream>

namespace tavra::desktop {
namespace {

std::size_t index_of(ForgetTarget target) { return static_cast<std::size_t>(target); }

std::filesystem::path mark_of(const PendingForgets& forgets, ForgetTarget target) {
    return forgets.folder / (target == ForgetTarget::Connection ? "forget-connection" : "forget-pairing");
}

}  // namespace

// A relative XDG_STATE_HOME is passed over. Without a usable HOME either, the path is empty, which
// turns marks off.
std::filesystem::path program_state_folder(std::string_view application_id) {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && std::filesystem::path(state).is_absolute()) return std::filesystem::path(state) / application_id;
    const char* home = std::getenv("HOME");
    if (!home || !*home) return {};
    return std::filesystem::path(home) / ".local" / "state" / application_id;
}

void find_left_over_forgets(PendingForgets& forgets) {
    const std::lock_guard lock(forgets.mutex);
    if (forgets.folder.empty()) return;
    for (const ForgetTarget target : {ForgetTarget::Connection, ForgetTarget::Pairing}) {
        std::error_code error;
        // The overload taking an error code does not throw on a failed lookup: it answers false,
        // so an unreadable mark counts as none.
        forgets.left_over[index_of(target)] = std::filesystem::exists(mark_of(forgets, target), error);
    }
}

bool forget_left_over(PendingForgets& forgets, ForgetTarget target) {
    const std::lock_guard lock(forgets.mutex);
    return forgets.left_over[index_of(target)];
}

void forget_asked(PendingForgets& forgets, ForgetTarget target) {
    const std::lock_guard lock(forgets.mutex);
    ++forgets.asked[index_of(target)];
    if (forgets.folder.empty()) return;
    // On the calling thread, before the forget is queued: one that waits behind other credential
    // work is marked as well. A mark that cannot be written leaves the forget as it was before.
    std::error_code error;
    std::filesystem::create_directories(forgets.folder, error);
    std::ofstream(mark_of(forgets, target), std::ios::binary | std::ios::trunc).flush();
}

void forgets_end_unanswered(PendingForgets& forgets) {
    const std::lock_guard lock(forgets.mutex);
    forgets.ending = true;
}

void forget_ran(PendingForgets& forgets, ForgetTarget target, bool succeeded, bool asked_in_this_run) {
    const std::lock_guard lock(forgets.mutex);
    const std::size_t at = index_of(target);
    // A left-over retry must not use up the count of a forget still waiting; the zero test keeps
    // the unsigned count from wrapping.
    if (asked_in_this_run && forgets.asked[at] > 0) --forgets.asked[at];
    if (succeeded) forgets.left_over[at] = false;
    if (!succeeded && forgets.ending) forgets.left_over[at] = true;
    // With two forgets asked, the first success brings the count from 2 to 1 and the mark stays;
    // the second brings it to 0 and the mark goes.
    if (forgets.asked[at] > 0 || forgets.left_over[at] || forgets.folder.empty()) return;
    std::error_code error;
    std::filesystem::remove(mark_of(forgets, target), error);
}

}  // namespace tavra::desktop
