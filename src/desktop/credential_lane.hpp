#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "core/task_pool.hpp"

namespace tavra::desktop {

// Credential-store work that the event loop's thread asks for (the start-up read of the connection,
// the page's disconnects), run one piece at a time in the order asked on the worker pool: a
// keyring that stops answering then holds up only that work and what must see its outcome, never
// the windows. Work is numbered as it is queued; a later command takes the current number as its
// mark and waits, on its own worker, until the work up to that mark has finished.
struct CredentialLane {
    std::mutex mutex;
    std::condition_variable advanced;
    std::deque<std::function<void()>> waiting;
    std::uint64_t queued = 0;
    std::uint64_t finished = 0;
    bool draining = false;  // a task on the pool runs the waiting work
};

// The number of pieces queued so far: a command asked for now must come after all of them.
[[nodiscard]] std::uint64_t credential_lane_mark(CredentialLane& lane);
// Nothing queued or running: what the lane's work changes can be read at once.
[[nodiscard]] bool credential_lane_idle(CredentialLane& lane);
// Blocks until every piece up to `mark` has finished. Never on the event loop's thread.
void wait_for_credential_lane(CredentialLane& lane, std::uint64_t mark);
// Queues `work` after every piece queued before it. False when the pool could start no task for
// it: the work is then dropped unrun (and counted finished, so nothing waits for it).
[[nodiscard]] bool run_in_credential_lane(CredentialLane& lane, core::TaskPool& pool, std::function<void()> work);

}  // namespace tavra::desktop
