#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace tavra::core {

struct TaskPoolSettings {
    // Commands block on the network, and one may wait for another's refresh: the pool grows rather
    // than let queued tasks wait behind blocked ones, up to this many threads.
    std::size_t max_threads = 64;
    // A thread with nothing to do for this long ends.
    std::chrono::milliseconds idle_timeout{30'000};
};

// An elastic pool of worker threads. A task is started on an idle thread, or on a new one when all
// are busy; past the cap it waits in order for the next free thread. An exception a task throws is
// swallowed there: the task's own code answers its caller before it can throw.
class TaskPool {
public:
    explicit TaskPool(TaskPoolSettings settings = {});
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;
    // Runs every task already submitted, then joins all threads.
    ~TaskPool();

    // False when the task cannot be run: the pool is shutting down, or it has no thread and none can
    // be started. The task is then dropped unrun.
    [[nodiscard]] bool submit(std::function<void()> task) noexcept;

    // Threads alive now, busy or idle.
    [[nodiscard]] std::size_t thread_count() const;

private:
    void work(std::size_t id);
    [[nodiscard]] bool can_retire() noexcept;

    const TaskPoolSettings settings_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    std::map<std::size_t, std::thread> threads_;  // by worker id
    std::vector<std::thread> retired_;            // ended on their own, not yet joined
    std::size_t next_id_ = 0;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

}  // namespace tavra::core
