/*
 * Waits through the standard library, which may sleep longer than asked.
 */
#include "core/sleeper.hpp"

#include <thread>

namespace tavra::core {

void sleep_on_thread(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

}  // namespace tavra::core
