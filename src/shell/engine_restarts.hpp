#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace tavra::shell {

// When the pages' web engine process ends, the shell loads the pages again; a process that keeps
// ending (a page that brings it down at once, a machine out of memory) must not be started over and
// over. A few restarts within a span are taken; past that the pages stay as they are.
inline constexpr std::size_t kMaxEngineRestarts = 3;
inline constexpr std::chrono::minutes kEngineRestartSpan{10};

struct EngineRestarts {
    std::deque<std::chrono::steady_clock::time_point> recent;  // oldest first, within the span
};

// Whether the pages may be loaded again now; a restart allowed is counted.
[[nodiscard]] bool take_engine_restart(EngineRestarts& restarts, std::chrono::steady_clock::time_point now);

}  // namespace tavra::shell
