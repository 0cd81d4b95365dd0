/*
 * Limits restarts with a sliding window: after restarts at minutes 0, 1 and 2, the next is allowed
 * at minute 10.
 */
#include "shell/engine_restarts.hpp"

namespace tavra::shell {

bool take_engine_restart(EngineRestarts& restarts, std::chrono::steady_clock::time_point now) {
    while (!restarts.recent.empty() && now - restarts.recent.front() >= kEngineRestartSpan) {
        restarts.recent.pop_front();
    }
    if (restarts.recent.size() >= kMaxEngineRestarts) return false;
    restarts.recent.push_back(now);
    return true;
}

}  // namespace tavra::shell
