#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string_view>

namespace tavra::desktop {

// The stored credentials a forget removes.
enum class ForgetTarget : std::uint8_t { Connection, Pairing };
inline constexpr std::size_t kForgetTargets = 2;

// Forgets the user asked for that have not run yet. A forget waits its turn in the credential lane,
// as long as the keyring takes: a program that ends meanwhile would leave the credential stored and
// the next start would read the account as connected. So a forget is marked on disk, one file per
// target under `folder`, from when it is asked until it has run, and the next start does one that
// an earlier run left before it reads the connection. An empty folder keeps nothing across runs.
struct PendingForgets {
    std::filesystem::path folder;
    std::mutex mutex;
    std::array<std::uint32_t, kForgetTargets> asked{};  // asked in this run and not yet run
    std::array<bool, kForgetTargets> left_over{};       // left by an earlier run (or by this one's end), not yet done
    bool ending = false;                                // no page is left to be told of a failure
};

// Where the program keeps its state: $XDG_STATE_HOME (else ~/.local/state) / `application_id`.
[[nodiscard]] std::filesystem::path program_state_folder(std::string_view application_id);

// Finds the forgets an earlier run left undone. Once, before any forget is asked.
void find_left_over_forgets(PendingForgets& forgets);
// Whether a forget of `target` that an earlier run left is still to be done.
[[nodiscard]] bool forget_left_over(PendingForgets& forgets, ForgetTarget target);
// Before a forget is queued: marks it on disk.
void forget_asked(PendingForgets& forgets, ForgetTarget target);
// The program is ending: a forget that fails from now on is told to no page, and is left to the next
// start.
void forgets_end_unanswered(PendingForgets& forgets);
// After a forget has run: one asked in this run, or one an earlier run left, tried again. The mark
// goes once none asked is waiting and none left over is undone: a success does a left-over one too;
// a failure of one asked in this run has been told to the page, and leaves nothing to do later.
void forget_ran(PendingForgets& forgets, ForgetTarget target, bool succeeded, bool asked_in_this_run);

}  // namespace tavra::desktop
