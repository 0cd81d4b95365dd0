#include "core/wiping_allocation.hpp"

#include <curl/curl.h>
#include <malloc.h>
#include <openssl/crypto.h>
#include <sodium.h>

#include <cstdlib>
#include <cstring>

namespace tavra::core {
namespace {

// The usable size, not the size asked for: no header of our own is needed, so a block that crosses
// between these functions and the C library's (a library's strdup freed here, say) stays valid.
void release_wiped(void* block) noexcept {
    if (block == nullptr) return;
    sodium_memzero(block, malloc_usable_size(block));
    std::free(block);
}

// Never the C library's realloc: it may move the block and release the old one unwiped.
void* reallocate_wiped(void* block, std::size_t size) noexcept {
    if (block == nullptr) return std::malloc(size);
    if (size == 0) {
        release_wiped(block);
        return nullptr;
    }
    const std::size_t held = malloc_usable_size(block);
    if (size <= held) return block;
    void* grown = std::malloc(size);
    if (grown == nullptr) return nullptr;  // the old block stays, as realloc leaves it
    std::memcpy(grown, block, held);
    release_wiped(block);
    return grown;
}

void* curl_allocate(std::size_t size) { return std::malloc(size); }
void curl_release(void* block) { release_wiped(block); }
void* curl_reallocate(void* block, std::size_t size) { return reallocate_wiped(block, size); }
void* curl_allocate_zeroed(std::size_t count, std::size_t size) { return std::calloc(count, size); }
char* curl_duplicate(const char* text) {
    const std::size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(std::malloc(size));
    if (copy != nullptr) std::memcpy(copy, text, size);
    return copy;
}

void* openssl_allocate(std::size_t size, const char*, int) { return std::malloc(size); }
void* openssl_reallocate(void* block, std::size_t size, const char*, int) { return reallocate_wiped(block, size); }
void openssl_release(void* block, const char*, int) { release_wiped(block); }

bool g_openssl_wiping = false;

void give_openssl_wiping_functions() noexcept {
    if (!g_openssl_wiping) {
        g_openssl_wiping = CRYPTO_set_mem_functions(&openssl_allocate, &openssl_reallocate, &openssl_release) == 1;
    }
}

// OpenSSL takes allocation functions only until its first allocation, and a library's constructor
// may already make one (the test service's HTTP library starts OpenSSL so). An executable's
// pre-initialisation functions run before any library's constructors; setting the functions only
// stores them, which is safe that early.
void give_openssl_wiping_functions_first(int, char**, char**) noexcept { give_openssl_wiping_functions(); }
[[gnu::used, gnu::section(".preinit_array")]] void (*const kPreinit)(int, char**,
                                                                     char**) = &give_openssl_wiping_functions_first;

WipingAllocation install_once() noexcept {
    WipingAllocation installed;
    // OpenSSL first: starting libcurl starts OpenSSL, whose first allocation closes the door.
    give_openssl_wiping_functions();
    installed.openssl = g_openssl_wiping;
    installed.curl = curl_global_init_mem(CURL_GLOBAL_DEFAULT, &curl_allocate, &curl_release, &curl_reallocate,
                                          &curl_duplicate, &curl_allocate_zeroed) == CURLE_OK;
    return installed;
}

}  // namespace

WipingAllocation install_wiping_allocation() noexcept {
    static const WipingAllocation installed = install_once();
    return installed;
}

}  // namespace tavra::core
