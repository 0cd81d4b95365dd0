#pragma once

#include <exception>
#include <mutex>
#include <utility>

namespace tavra::core {

// A value under its own mutex, with a mark that is set for good when a holder of the lock is left
// by an exception: the value may then be half-changed, so readers answer a fixed fallback and
// writers leave it alone. The mark does not stop the lock from being taken.
template <class T>
class Guarded {
public:
    // The lock, held for as long as this object lives.
    class Held {
    public:
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        ~Held() {
            if (std::uncaught_exceptions() > exceptions_at_start_) owner_.broken_ = true;
        }

        [[nodiscard]] bool broken() const noexcept { return owner_.broken_; }
        [[nodiscard]] T& value() noexcept { return owner_.value_; }

    private:
        friend class Guarded;
        explicit Held(Guarded& owner)
            : owner_(owner), lock_(owner.mutex_), exceptions_at_start_(std::uncaught_exceptions()) {}

        Guarded& owner_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_at_start_;
    };

    Guarded() = default;
    explicit Guarded(T initial) : value_(std::move(initial)) {}
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    [[nodiscard]] Held lock() { return Held(*this); }

    // Replaces the value unless the mark is set; a broken value is left as it is.
    void replace(T value) {
        Held held = lock();
        if (!held.broken()) held.value() = std::move(value);
    }

private:
    std::mutex mutex_;
    bool broken_ = false;
    T value_{};
};

}  // namespace tavra::core
