#include "core/task_pool.hpp"

#include <utility>

#include "core/vector_registers.hpp"

namespace tavra::core {

TaskPool::TaskPool(TaskPoolSettings settings) : settings_(settings) {}

TaskPool::~TaskPool() {
    std::map<std::size_t, std::thread> threads;
    std::vector<std::thread> retired;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Workers leave only once the queue is empty, so every accepted task still runs.
        threads.swap(threads_);
        retired.swap(retired_);
    }
    wake_.notify_all();
    for (auto& [id, thread] : threads) thread.join();
    for (std::thread& thread : retired) thread.join();
}

bool TaskPool::submit(std::function<void()> task) noexcept {
    if (!task) return false;
    std::vector<std::thread> finished;
    bool accepted = false;
    try {
        {
            std::lock_guard lock(mutex_);
            finished.swap(retired_);
            if (!stopping_) {
                queue_.push_back(std::move(task));
                accepted = true;
                // Each idle thread takes one queued task when it wakes; a task beyond those needs a
                // thread of its own.
                if (queue_.size() > idle_ && threads_.size() < settings_.max_threads) {
                    const std::size_t id = next_id_++;
                    // The map's node first: a started thread that found no place would end the process.
                    const auto slot = threads_.try_emplace(id).first;
                    try {
                        slot->second = std::thread([this, id] { work(id); });
                    } catch (...) {
                        threads_.erase(slot);
                        if (threads_.empty()) {
                            // No thread would ever take it.
                            queue_.pop_back();
                            accepted = false;
                        }
                    }
                }
                if (accepted) wake_.notify_one();
            }
        }
        for (std::thread& thread : finished) thread.join();
    } catch (...) {
        // Only the queue's allocation or a join can throw; a task that made it into the queue runs.
    }
    return accepted;
}

std::size_t TaskPool::thread_count() const {
    std::lock_guard lock(mutex_);
    return threads_.size();
}

bool TaskPool::can_retire() noexcept {
    try {
        // Room made first: once the thread is out of the map, losing it would end the process.
        retired_.reserve(retired_.size() + 1);
        return true;
    } catch (...) {
        return false;
    }
}

void TaskPool::work(std::size_t id) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (queue_.empty() && !stopping_) {
            ++idle_;
            const bool woken =
                wake_.wait_for(lock, settings_.idle_timeout, [this] { return !queue_.empty() || stopping_; });
            --idle_;
            if (!woken && can_retire()) {
                // The thread cannot join itself: the next submit or the destructor does.
                auto self = threads_.extract(id);
                retired_.push_back(std::move(self.mapped()));
                return;
            }
            continue;
        }
        if (queue_.empty()) return;  // stopping, and nothing left to run
        std::function<void()> task = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        try {
            task();
        } catch (...) {
            // A task answers its caller itself; an exception here has nobody left to tell.
        }
        task = nullptr;  // whatever it holds is released outside the lock
        // Tasks copy tokens and keys; a thread that waits for its next task keeps the last bytes it
        // copied in its vector registers, which a core dump writes out.
        clear_vector_registers();
        lock.lock();
    }
}

}  // namespace tavra::core
