#pragma once

#include <utility>

namespace tavra::shell {

// Every callback that a C library calls runs its body through this: an exception must never unwind
// into GTK, GLib or WebKit frames. A failure is not logged: it only loses that callback.
template <class Body>
void run_guarded(Body&& body) noexcept {
    try {
        std::forward<Body>(body)();
    } catch (...) {
    }
}

template <class Result, class Body>
Result run_guarded_or(Result fallback, Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        return fallback;
    }
}

}  // namespace tavra::shell
