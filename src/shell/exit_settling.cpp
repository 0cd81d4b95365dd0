#include "shell/exit_settling.hpp"

#include <thread>
#include <utility>

#include "shell/callback_guard.hpp"

namespace tavra::shell {

bool settle_before_exit(std::function<void()> before_exit, std::function<void()> settled) noexcept {
    try {
        // Never joined: the process ends, by its exit or by a second SIGTERM, without waiting for it.
        std::thread([before_exit = std::move(before_exit), settled = std::move(settled)]() mutable {
            run_guarded(before_exit);
            // What the work holds goes before the end is announced, while its owner still lives.
            before_exit = nullptr;
            run_guarded(settled);
        }).detach();
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace tavra::shell
