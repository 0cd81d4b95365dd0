#pragma once

#include <chrono>
#include <functional>

namespace tavra::core {

// Waits the calling thread out. Operations that pause between requests take one, so that tests can
// record the pauses instead of sitting through them.
using Sleeper = std::function<void(std::chrono::milliseconds)>;

// The real wait: blocks the calling (worker) thread.
void sleep_on_thread(std::chrono::milliseconds duration);

}  // namespace tavra::core
