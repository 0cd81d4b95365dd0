#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/json_reader.hpp"
#include "core/result.hpp"

namespace tavra::test {

// The failure of a reader's result, or none when it read.
template <class T>
std::optional<core::JsonReadFailure> failure_of(const Result<T, core::JsonReadFailure>& result) {
    if (result) return std::nullopt;
    return result.error();
}

// `pattern` with its one "@" replaced by `value`.
inline std::string with_value(std::string_view pattern, std::string_view value) {
    std::string out(pattern);
    out.replace(out.find('@'), 1, value);
    return out;
}

// Number texts that no integer field of the service accepts, whatever its width and sign.
inline constexpr std::string_view kNeverIntegers[] = {"-0", "1.0", "1e3", "1E0", "\"1\"", "null", "true", "01"};

}  // namespace tavra::test
