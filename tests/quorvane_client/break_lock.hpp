#pragma once

#include <stdexcept>

namespace tavra {

// Leaves a guarded part the way a holder aborted by an unexpected error does: marked broken.
template <class Part>
void break_lock(Part& part) {
    try {
        auto held = part.lock();
        throw std::runtime_error("aborted while holding the lock");
    } catch (const std::runtime_error&) {
    }
}

}  // namespace tavra
