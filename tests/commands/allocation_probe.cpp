#include "allocation_probe.hpp"

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

thread_local std::string_view t_marker;
thread_local bool t_marker_released = false;
thread_local std::size_t t_failing_size = 0;
thread_local int t_large_until_failure = 0;
thread_local bool t_failed = false;

void search_released(void* block) noexcept {
    if (t_marker.empty() || block == nullptr) return;
    if (memmem(block, malloc_usable_size(block), t_marker.data(), t_marker.size()) != nullptr) {
        t_marker_released = true;
    }
}

}  // namespace

void* operator new(std::size_t size) {
    if (t_large_until_failure > 0 && size >= t_failing_size && --t_large_until_failure == 0) {
        t_failed = true;
        throw std::bad_alloc();
    }
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    // A reused block may still hold what its last owner left there, C code's unwiped frees included:
    // while watching, every block starts blank, so a marker found on release was written into it.
    if (!t_marker.empty()) std::memset(block, 0, malloc_usable_size(block));
    return block;
}

void operator delete(void* block) noexcept {
    search_released(block);
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
    search_released(block);
    std::free(block);
}

namespace tavra::test {

void watch_released_blocks(std::string_view marker) {
    t_marker = marker;
    t_marker_released = false;
}

bool stop_watching_released_blocks() {
    t_marker = {};
    return t_marker_released;
}

void fail_large_allocation(std::size_t size, int n) {
    t_failing_size = size;
    t_large_until_failure = n;
    t_failed = false;
}

bool large_allocation_failed() {
    t_large_until_failure = 0;
    return t_failed;
}

}  // namespace tavra::test
