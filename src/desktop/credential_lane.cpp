#include "desktop/credential_lane.hpp"

#include <utility>
#include <vector>

namespace tavra::desktop {
namespace {

// Takes, in the order asked, what waited for no more than the lane has finished: marks never fall
// along the queue, so that is always its front. Under the lock. Throws only before it has taken anything.
std::vector<LaneFollower> take_released(CredentialLane& lane) {
    std::vector<LaneFollower> released;
    released.reserve(lane.following.size());
    while (!lane.following.empty() && lane.following.front().mark <= lane.finished) {
        released.push_back(std::move(lane.following.front()));
        lane.following.pop_front();
    }
    return released;
}

// Outside the lock: work the pool refuses is released here, and its reply answers for it.
void start_released(std::vector<LaneFollower> released) noexcept {
    for (LaneFollower& follower : released) static_cast<void>(follower.pool->submit(std::move(follower.work)));
}

// One task at a time takes the waiting work in order, until none is left; what waited for each
// piece goes to its pool as the piece finishes.
void drain(CredentialLane& lane) noexcept {
    for (;;) {
        std::function<void()> work;
        {
            const std::lock_guard lock(lane.mutex);
            if (lane.waiting.empty()) {
                lane.draining = false;
                return;
            }
            work = std::move(lane.waiting.front());
            lane.waiting.pop_front();
        }
        try {
            work();
        } catch (...) {
            // The work answers for itself; the lane only keeps the order.
        }
        // What the work holds (a page call among it) goes before later work is let on.
        work = nullptr;
        std::vector<LaneFollower> released;
        try {
            const std::lock_guard lock(lane.mutex);
            ++lane.finished;
            released = take_released(lane);
        } catch (...) {
            // Only the list's allocation throws: what stays waits for the next piece's end.
        }
        start_released(std::move(released));
    }
}

}  // namespace

bool credential_lane_idle(CredentialLane& lane) {
    const std::lock_guard lock(lane.mutex);
    return lane.finished == lane.queued;
}

bool run_in_credential_lane(CredentialLane& lane, core::TaskPool& pool, std::function<void()> work) {
    {
        const std::lock_guard lock(lane.mutex);
        lane.waiting.push_back(std::move(work));
        ++lane.queued;
        if (lane.draining) return true;
        lane.draining = true;
    }
    if (pool.submit([&lane] { drain(lane); })) return true;
    std::deque<std::function<void()>> dropped;
    std::vector<LaneFollower> released;
    {
        const std::lock_guard lock(lane.mutex);
        dropped.swap(lane.waiting);
        lane.finished += dropped.size();
        lane.draining = false;
        released = take_released(lane);
    }
    start_released(std::move(released));
    return false;
}

bool run_after_credential_lane(CredentialLane& lane, core::TaskPool& pool, std::function<void()> work) {
    {
        const std::lock_guard lock(lane.mutex);
        if (lane.finished < lane.queued) {
            lane.following.push_back(LaneFollower{lane.queued, &pool, std::move(work)});
            return true;
        }
    }
    return pool.submit(std::move(work));
}

}  // namespace tavra::desktop
