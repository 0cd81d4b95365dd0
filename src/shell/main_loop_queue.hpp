#pragma once

#include <functional>
#include <memory>

namespace tavra::shell {

// Hands work to the event loop from any thread, to run there in the order posted. Copies share one
// queue, so a worker may keep its copy longer than the shell lives: once the queue is closed,
// posting fails and the work is dropped (destroyed, never run).
class MainLoopQueue {
public:
    // Binds to the default main context; the calling thread is the event loop's thread.
    MainLoopQueue();

    [[nodiscard]] bool on_loop_thread() const noexcept;
    // False once closed.
    [[nodiscard]] bool post(std::function<void()> work) const;
    // Runs `work` at once on the event loop's thread, else posts it.
    [[nodiscard]] bool run_or_post(std::function<void()> work) const;
    // Takes no more work and drops what still waits. Event loop's thread only.
    void close() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace tavra::shell
