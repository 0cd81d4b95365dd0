/*
 * Puts the program's heap behind functions that blank new blocks, search released ones for markers
 * and throw on a chosen allocation. Releases through delete, free and realloc pass search_released
 * before the block goes back to the allocator, because its content cannot be relied on afterwards.
 * The markers and the failure countdown are thread-local, so other threads allocate through the
 * same functions without being searched or made to fail.
 */
#include "allocation_probe.hpp"

#include <malloc.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/wiping_allocation.hpp"

namespace {

constexpr std::size_t kMaxMarkers = 4;
thread_local std::array<std::string_view, kMaxMarkers> t_markers;
thread_local std::size_t t_marker_count = 0;
thread_local bool t_marker_released = false;
thread_local std::size_t t_failing_size = 0;
// Counts down to the allocation that throws; 0 means none is due.
thread_local int t_large_until_failure = 0;
thread_local bool t_failed = false;

// Searches the whole usable size, which may exceed the size asked for. The flag is only ever set
// here, so one hit lasts until the next watch begins.
void search_released(void* block) noexcept {
    if (t_marker_count == 0 || block == nullptr) return;
    const std::size_t size = malloc_usable_size(block);
    for (std::size_t i = 0; i < t_marker_count; ++i) {
        if (memmem(block, size, t_markers[i].data(), t_markers[i].size()) != nullptr) t_marker_released = true;
    }
}

// A reused block may still hold what its last owner left there, unwiped frees of other threads (the
// in-process service's) included.
void* blank(void* block) noexcept {
    if (block != nullptr) std::memset(block, 0, malloc_usable_size(block));
    return block;
}

// As the programs do, before the test service's OpenSSL starts.
[[maybe_unused]] const tavra::core::WipingAllocation kWiping = tavra::core::install_wiping_allocation();

}  // namespace

#if defined(__SANITIZE_ADDRESS__)

namespace tavra::test {
bool watches_c_library_releases() noexcept { return false; }
}  // namespace tavra::test

#else

// The C library's own allocator underneath; every block stays one of its blocks.
extern "C" {
void* __libc_malloc(std::size_t size) noexcept;
void* __libc_calloc(std::size_t count, std::size_t size) noexcept;
void* __libc_memalign(std::size_t alignment, std::size_t size) noexcept;
void __libc_free(void* block) noexcept;

void* malloc(std::size_t size) noexcept { return blank(__libc_malloc(size)); }
void* calloc(std::size_t count, std::size_t size) noexcept { return __libc_calloc(count, size); }
void* memalign(std::size_t alignment, std::size_t size) noexcept { return blank(__libc_memalign(alignment, size)); }
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept { return memalign(alignment, size); }
int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
    // A power of two shares no bit with the number below it: 16 & 15 is 0, but 24 & 23 is 16 and
    // is refused.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* block = memalign(alignment, size);
    if (block == nullptr) return ENOMEM;
    *out = block;
    return 0;
}
void free(void* block) noexcept {
    search_released(block);
    __libc_free(block);
}
// Always a new block: the C library's realloc would release the old one, or a cut-off tail, unseen.
void* realloc(void* block, std::size_t size) noexcept {
    if (block == nullptr) return malloc(size);
    if (size == 0) {
        free(block);
        return nullptr;
    }
    // If this fails, the old block is left untouched and still belongs to the caller, as realloc
    // promises.
    void* moved = malloc(size);
    if (moved == nullptr) return nullptr;
    const std::size_t held = malloc_usable_size(block);
    std::memcpy(moved, block, held < size ? held : size);
    free(block);
    return moved;
}
}

namespace tavra::test {
bool watches_c_library_releases() noexcept { return true; }
}  // namespace tavra::test

#endif

void* operator new(std::size_t size) {
    // The size test comes before the decrement, so smaller allocations do not count. With n = 2
    // the second large one throws, and the counter, now 0, lets all later ones through.
    if (t_large_until_failure > 0 && size >= t_failing_size && --t_large_until_failure == 0) {
        t_failed = true;
        throw std::bad_alloc();
    }
    // operator new must return a usable pointer even for size 0, where malloc may return null.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    // Needed where malloc is not replaced above; elsewhere the block is already blank.
    return blank(block);
}

void operator delete(void* block) noexcept {
    // In the sanitizer builds this is the only search; elsewhere free searches again, which cannot
    // change the result.
    search_released(block);
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
    search_released(block);
    std::free(block);
}

namespace tavra::test {

void watch_released_blocks(std::initializer_list<std::string_view> markers) {
    t_marker_count = 0;
    for (const std::string_view marker : markers) {
        // Markers beyond the fourth are not kept.
        if (t_marker_count < kMaxMarkers) t_markers[t_marker_count++] = marker;
    }
    t_marker_released = false;
}

bool stop_watching_released_blocks() {
    t_marker_count = 0;
    return t_marker_released;
}

void fail_large_allocation(std::size_t size, int n) {
    t_failing_size = size;
    t_large_until_failure = n;
    t_failed = false;
}

bool large_allocation_failed() {
    // Disarms a failure that was not reached, so it cannot strike later code.
    t_large_until_failure = 0;
    return t_failed;
}

}  // namespace tavra::test
