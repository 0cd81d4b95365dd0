#include "desktop/credential_lane.hpp"

#include <utility>

namespace tavra::desktop {
namespace {

// One task at a time takes the waiting work in order, until none is left.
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
        {
            const std::lock_guard lock(lane.mutex);
            ++lane.finished;
        }
        lane.advanced.notify_all();
    }
}

}  // namespace

std::uint64_t credential_lane_mark(CredentialLane& lane) {
    const std::lock_guard lock(lane.mutex);
    return lane.queued;
}

bool credential_lane_idle(CredentialLane& lane) {
    const std::lock_guard lock(lane.mutex);
    return lane.finished == lane.queued;
}

void wait_for_credential_lane(CredentialLane& lane, std::uint64_t mark) {
    std::unique_lock lock(lane.mutex);
    lane.advanced.wait(lock, [&] { return lane.finished >= mark; });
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
    {
        const std::lock_guard lock(lane.mutex);
        dropped.swap(lane.waiting);
        lane.finished += dropped.size();
        lane.draining = false;
    }
    lane.advanced.notify_all();
    return false;
}

}  // namespace tavra::desktop
