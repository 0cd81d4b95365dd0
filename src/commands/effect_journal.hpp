#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace tavra::commands {

// For tests: the order in which the recorders of one test saw desktop effects. Thread-safe.
class EffectJournal {
public:
    void note(std::string entry) {
        const std::lock_guard lock(mutex_);
        entries_.push_back(std::move(entry));
    }
    [[nodiscard]] std::vector<std::string> entries() const {
        const std::lock_guard lock(mutex_);
        return entries_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> entries_;
};

}  // namespace tavra::commands
