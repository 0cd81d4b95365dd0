#pragma once

#include <optional>
#include <utility>
#include <variant>

namespace tavra {

// A value or a failure code. GCC 12 has std::expected but the clang used for fuzzing does not,
// so the project carries this small equivalent.
template <class T, class E>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(E error) : state_(std::in_place_index<1>, std::move(error)) {}

    [[nodiscard]] bool ok() const noexcept { return state_.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T* operator->() { return &std::get<0>(state_); }
    const T* operator->() const { return &std::get<0>(state_); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    [[nodiscard]] E error() const { return std::get<1>(state_); }

private:
    std::variant<T, E> state_;
};

// An operation without a value: success, or a failure code. Default-constructed means success.
template <class E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    Result(E error) : error_(std::move(error)) {}

    [[nodiscard]] bool ok() const noexcept { return !error_.has_value(); }
    explicit operator bool() const noexcept { return ok(); }

    [[nodiscard]] E error() const { return error_.value(); }

private:
    std::optional<E> error_;
};

}  // namespace tavra
