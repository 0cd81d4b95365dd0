#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>

namespace tavra::core {

// Work whose outcome the service has already made its own, so that its rest here must happen: a
// rotated refresh token to store, acknowledged notices to show. The end of the program waits for
// it, within a bound, and lets no new such work begin meanwhile.
struct CommittedWork {
    std::mutex mutex;
    std::condition_variable settled;
    std::size_t running = 0;
    bool closed = false;
};

// One piece of committed work, counted for as long as it lives.
class CommittedSection {
public:
    // Nothing once the work is closed: the program is ending, and work not begun stays so.
    [[nodiscard]] static std::optional<CommittedSection> enter(CommittedWork& work);

    CommittedSection(CommittedSection&& other) noexcept;
    CommittedSection(const CommittedSection&) = delete;
    CommittedSection& operator=(const CommittedSection&) = delete;
    CommittedSection& operator=(CommittedSection&&) = delete;
    ~CommittedSection();

private:
    explicit CommittedSection(CommittedWork& work) noexcept : work_(&work) {}

    CommittedWork* work_;
};

// Lets no new committed work begin; what already runs goes on.
void close_committed_work(CommittedWork& work);
// True once no committed work runs; false when `deadline` came first.
[[nodiscard]] bool wait_for_committed_work(CommittedWork& work, std::chrono::steady_clock::time_point deadline);

}  // namespace tavra::core
