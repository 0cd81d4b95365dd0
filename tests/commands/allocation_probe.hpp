#pragma once

// For a test program that links allocation_probe.cpp, which replaces the global allocation functions
// (operator new and delete; outside the sanitizer builds, whose runtime owns them, also the C
// library's malloc family, through which libcurl and OpenSSL allocate). Every block starts blank, so
// a marker found in a released block was written into it while it was held. The program installs
// the wiping allocation of libcurl and OpenSSL before anything uses them, as the programs do.
// Each setting applies to the calling thread only.

#include <cstddef>
#include <initializer_list>
#include <string_view>

namespace tavra::test {

// From now on, every block this thread releases (or moves away from by realloc) is searched for
// each marker (which must outlive the watch) before it goes.
void watch_released_blocks(std::initializer_list<std::string_view> markers);
inline void watch_released_blocks(std::string_view marker) { watch_released_blocks({marker}); }
// Ends the watch: whether a released block still held a marker.
[[nodiscard]] bool stop_watching_released_blocks();
// Whether the C library's releases are watched too (not in the sanitizer builds).
[[nodiscard]] bool watches_c_library_releases() noexcept;

// The n-th allocation (counted from 1) of at least `size` bytes from now on throws std::bad_alloc;
// n = 0 fails none.
void fail_large_allocation(std::size_t size, int n);
// Whether the failure set above was made; clears the setting.
[[nodiscard]] bool large_allocation_failed();

}  // namespace tavra::test
