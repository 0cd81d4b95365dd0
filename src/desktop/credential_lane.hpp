#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "core/task_pool.hpp"

namespace tavra::desktop {

// Work asked for after lane work that has not finished yet, started on its pool once the lane's
// work up to `mark` has.
struct LaneFollower {
    std::uint64_t mark = 0;
    core::TaskPool* pool = nullptr;
    std::function<void()> work;
};

// Credential-store work that the event loop's thread asks for (the start-up read of the connection,
// the page's disconnects), run one piece at a time in the order asked on the worker pool: a
// keyring that stops answering then holds up only that work and what must see its outcome, never
// the windows. Work is numbered as it is queued; what is asked after it waits here, holding no
// worker, and goes to the pool once the work queued before it has finished: a keyring that hangs
// must not leave the pool without threads for everything else (the program's end among it).
struct CredentialLane {
    std::mutex mutex;
    std::deque<std::function<void()>> waiting;
    std::deque<LaneFollower> following;  // in the order asked
    std::uint64_t queued = 0;
    std::uint64_t finished = 0;
    bool draining = false;  // a task on the pool runs the waiting work
};

// Nothing queued or running: what the lane's work changes can be read at once.
[[nodiscard]] bool credential_lane_idle(CredentialLane& lane);
// Queues `work` after every piece queued before it. False when the pool could start no task for
// it: the work is then dropped unrun (and counted finished, so nothing waits for it).
[[nodiscard]] bool run_in_credential_lane(CredentialLane& lane, core::TaskPool& pool, std::function<void()> work);
// Starts `work` on `pool` once every piece queued before now has finished, at once when none is
// left; `pool` need not be the one the lane's own work runs on. False when the pool refused it at
// once; a pool that refuses it later drops it too. Either way dropped work is released unrun, so
// what it holds answers for it.
[[nodiscard]] bool run_after_credential_lane(CredentialLane& lane, core::TaskPool& pool, std::function<void()> work);

}  // namespace tavra::desktop
