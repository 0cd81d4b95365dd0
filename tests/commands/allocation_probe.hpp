#pragma once

// For a test program that links allocation_probe.cpp, which replaces the global allocation functions.
// Each setting applies to the calling thread only.

#include <cstddef>
#include <string_view>

namespace tavra::test {

// From now on, every block released through operator delete is searched for `marker` (which must
// outlive the watch) before it goes.
void watch_released_blocks(std::string_view marker);
// Ends the watch: whether a released block still held the marker.
[[nodiscard]] bool stop_watching_released_blocks();

// The n-th allocation (counted from 1) of at least `size` bytes from now on throws std::bad_alloc;
// n = 0 fails none.
void fail_large_allocation(std::size_t size, int n);
// Whether the failure set above was made; clears the setting.
[[nodiscard]] bool large_allocation_failed();

}  // namespace tavra::test
