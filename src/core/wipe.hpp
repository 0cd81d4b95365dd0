#pragma once

#include <sodium.h>

#include <array>
#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

namespace tavra::core {

// Overwrites a secret with zeros and releases it. The whole capacity is cleared, so bytes left
// behind by an earlier, longer value are cleared too.
inline void wipe(std::string& s) noexcept {
    s.resize(s.capacity());
    sodium_memzero(s.data(), s.size());
    s.clear();
    s.shrink_to_fit();
}

// Only for elements that are plain bytes: zeroing an object that owns memory would lose it unwiped.
template <class T>
requires std::is_trivially_copyable_v<T>
inline void wipe(std::vector<T>& v) noexcept {
    v.resize(v.capacity());
    sodium_memzero(v.data(), v.size() * sizeof(T));
    v.clear();
    v.shrink_to_fit();
}

template <class T, std::size_t N>
inline void wipe(std::array<T, N>& a) noexcept {
    sodium_memzero(a.data(), sizeof(T) * N);
}

// Holds a secret value and wipes it when the holder goes away.
template <class T>
class Wiped {
public:
    Wiped() = default;
    explicit Wiped(T value) : value_(std::move(value)) {}
    Wiped(const Wiped&) = delete;
    Wiped& operator=(const Wiped&) = delete;
    ~Wiped() { wipe(value_); }

    T& get() noexcept { return value_; }
    const T& get() const noexcept { return value_; }

private:
    T value_{};
};

// Wipes a value that holds a secret when the scope ends, however it ends, unless keep() handed it on.
// `wipe` is found for the value's type here or beside the type.
template <class T>
class WipeOnExit {
public:
    explicit WipeOnExit(T& value) noexcept : value_(&value) {}
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;
    ~WipeOnExit() {
        if (value_ != nullptr) wipe(*value_);
    }

    void keep() noexcept { value_ = nullptr; }

private:
    T* value_;
};

}  // namespace tavra::core
