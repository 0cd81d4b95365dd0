#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tavra::app {

// A Semantic Versioning 2.0.0 version: MAJOR.MINOR.PATCH[-PRE-RELEASE][+BUILD].
struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre_release;  // dot-separated identifiers, empty when there is none
    std::string build;        // dot-separated identifiers, empty when there is none

    bool operator==(const SemanticVersion&) const = default;
};

// Ordered by the numbers, then the pre-release part (a version with one is lower than the same
// version without; identifiers compare numerically when both are numbers, a number is lower than
// text, text compares by bytes, and a shorter list that is a prefix is lower), then the build part,
// compared the same way except that having no build part is lower.
[[nodiscard]] std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b) noexcept;

enum class SemanticVersionError : std::uint8_t {
    Malformed,       // not MAJOR.MINOR.PATCH with optional parts, or a character outside the grammar
    LeadingZero,     // a number (version part or numeric pre-release identifier) with a leading zero
    NumberTooLarge,  // a version part beyond 64 bits
};

// Strict: no leading "v", no white space, no empty identifiers.
[[nodiscard]] tavra::Result<SemanticVersion, SemanticVersionError> parse_semantic_version(std::string_view text);

[[nodiscard]] std::string to_string(const SemanticVersion& version);

}  // namespace tavra::app
