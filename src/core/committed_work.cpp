/*
 * Counts running committed work under one mutex, so that shutdown can close the entry and then
 * wait. Closing comes first: otherwise a new section could begin after the wait has seen zero.
 */
#include "core/committed_work.hpp"

namespace tavra::core {

std::optional<CommittedSection> CommittedSection::enter(CommittedWork& work) {
    const std::lock_guard lock(work.mutex);
    if (work.closed) return std::nullopt;
    ++work.running;
    return CommittedSection(work);
}

// The source gives up its pointer, so one entry is counted down once however often the section is
// moved.
CommittedSection::CommittedSection(CommittedSection&& other) noexcept : work_(other.work_) { other.work_ = nullptr; }

CommittedSection::~CommittedSection() {
    if (!work_) return;
    {
        const std::lock_guard lock(work_->mutex);
        --work_->running;
    }
    work_->settled.notify_all();
}

void close_committed_work(CommittedWork& work) {
    const std::lock_guard lock(work.mutex);
    work.closed = true;
}

bool wait_for_committed_work(CommittedWork& work, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(work.mutex);
    return work.settled.wait_until(lock, deadline, [&] { return work.running == 0; });
}

}  // namespace tavra::core
