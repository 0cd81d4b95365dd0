#pragma once

// libcurl and OpenSSL release what they held, the request text with its Authorization header and
// the decrypted answers that carry token grants, without overwriting it. The allocation functions
// installed here overwrite every block with zeros before it goes back to the C library.

namespace tavra::core {

struct WipingAllocation {
    bool openssl = false;  // OpenSSL took the functions (it does only before its first allocation)
    bool curl = false;     // libcurl started with them
};

// Gives OpenSSL, then libcurl, the wiping allocation functions and starts libcurl. The first call
// decides and later calls give its result, so it belongs first thing in main, before anything can
// use OpenSSL; the HTTP layer calls it too, before its first request.
[[nodiscard]] WipingAllocation install_wiping_allocation() noexcept;

}  // namespace tavra::core
