/*
 * Parses, orders and prints semantic versions. The parser cuts the build part off at the first
 * plus, then the pre-release part at the first dash, and requires three dotted numbers in what
 * remains. Both optional parts are stored as plain text, and comparison splits them into
 * identifiers again each time. The order agrees with the defaulted equality: versions that compare
 * as equal have the same text in every part.
 */
#include "app/semantic_version.hpp"

#include <algorithm>
#include <optional>
#include <vector>

namespace tavra::app {
namespace {

bool is_digits(std::string_view text) noexcept {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view text) noexcept {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

// Keeps empty pieces: "1..2" gives "1", "" and "2", and empty text gives one empty piece, which is
// how callers notice stray dots. The pieces are views into the argument, so its characters must
// outlive them.
std::vector<std::string_view> split_dots(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) {
            return parts;
        }
        start = dot + 1;
    }
}

tavra::Result<std::uint64_t, SemanticVersionError> parse_number(std::string_view text) {
    if (!is_digits(text)) {
        return SemanticVersionError::Malformed;
    }
    // A lone "0" passes, while "01" and "00" do not.
    if (text.size() > 1 && text.front() == '0') {
        return SemanticVersionError::LeadingZero;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Checked before multiplying, so the next step cannot wrap. At 1844674407370955161 a
        // further digit 5 still fits and gives UINT64_MAX, but a 6 is refused.
        if (value > (UINT64_MAX - digit) / 10) {
            return SemanticVersionError::NumberTooLarge;
        }
        value = value * 10 + digit;
    }
    return value;
}

// Numeric identifiers of any length compare by value: first by length without leading zeros,
// then by digits. Build identifiers may have leading zeros; equal values then order by length.
std::strong_ordering compare_numeric(std::string_view a, std::string_view b) noexcept {
    // A text of zeros only becomes empty, so zero is shorter than, and therefore below, every
    // other number.
    const auto strip = [](std::string_view t) {
        const auto first = t.find_first_not_of('0');
        return first == std::string_view::npos ? std::string_view{} : t.substr(first);
    };
    const std::string_view sa = strip(a);
    const std::string_view sb = strip(b);
    if (sa.size() != sb.size()) return sa.size() <=> sb.size();
    if (const auto c = sa.compare(sb); c != 0) return c <=> 0;
    // "007" and "7" have equal values, so the longer "007" ranks higher. Returning equal here
    // would contradict ==, which compares the texts.
    return a.size() <=> b.size();
}

std::strong_ordering compare_identifiers(std::string_view a, std::string_view b) {
    const auto left = split_dots(a);
    const auto right = split_dots(b);
    for (std::size_t i = 0; i < left.size() && i < right.size(); ++i) {
        const bool left_numeric = is_digits(left[i]);
        const bool right_numeric = is_digits(right[i]);
        std::strong_ordering order = std::strong_ordering::equal;
        if (left_numeric && right_numeric) {
            order = compare_numeric(left[i], right[i]);
        } else if (left_numeric != right_numeric) {
            // A number ranks below text, so "1.0.0-1" comes before "1.0.0-alpha".
            order = left_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
        } else {
            order = left[i].compare(right[i]) <=> 0;
        }
        if (order != 0) return order;
    }
    // The shared identifiers are all equal here, so the count decides: "alpha" comes before
    // "alpha.1".
    return left.size() <=> right.size();
}

// An empty part yields one empty identifier and is malformed, which rejects "1.0.0-" and "1.0.0+".
// The flag is set for pre-release parts only; a build part such as "001" is accepted.
Result<void, SemanticVersionError> check_identifiers(std::string_view part, bool numeric_without_leading_zero) {
    for (const auto identifier : split_dots(part)) {
        if (!is_identifier(identifier)) return SemanticVersionError::Malformed;
        if (numeric_without_leading_zero && is_digits(identifier) && identifier.size() > 1 &&
            identifier.front() == '0') {
            return SemanticVersionError::LeadingZero;
        }
    }
    return {};
}

}  // namespace

std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b) noexcept {
    if (const auto c = a.major <=> b.major; c != 0) return c;
    if (const auto c = a.minor <=> b.minor; c != 0) return c;
    if (const auto c = a.patch <=> b.patch; c != 0) return c;
    if (a.pre_release.empty() != b.pre_release.empty()) {
        return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    // When neither version has a pre-release part, both split into one empty identifier, compare
    // as equal and fall through to the build part.
    if (const auto c = compare_identifiers(a.pre_release, b.pre_release); c != 0) return c;
    if (a.build.empty() != b.build.empty()) {
        return a.build.empty() ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    return a.build.empty() ? std::strong_ordering::equal : compare_identifiers(a.build, b.build);
}

tavra::Result<SemanticVersion, SemanticVersionError> parse_semantic_version(std::string_view text) {
    SemanticVersion version;
    // The build part must come off first because it may contain dashes: "1.2.3+a-b" has build
    // "a-b" and no pre-release part.
    if (const auto plus = text.find('+'); plus != std::string_view::npos) {
        version.build = std::string(text.substr(plus + 1));
        text = text.substr(0, plus);
        if (const auto checked = check_identifiers(version.build, false); !checked.ok()) return checked.error();
    }
    // Only the first dash separates; later ones belong to the identifiers, so "1.0.0-a-b" has
    // pre-release "a-b".
    if (const auto dash = text.find('-'); dash != std::string_view::npos) {
        version.pre_release = std::string(text.substr(dash + 1));
        text = text.substr(0, dash);
        if (const auto checked = check_identifiers(version.pre_release, true); !checked.ok()) return checked.error();
    }
    const auto numbers = split_dots(text);
    if (numbers.size() != 3) {
        return SemanticVersionError::Malformed;
    }
    std::uint64_t* const targets[] = {&version.major, &version.minor, &version.patch};
    for (std::size_t i = 0; i < 3; ++i) {
        auto number = parse_number(numbers[i]);
        if (!number) return number.error();
        *targets[i] = *number;
    }
    return version;
}

// A parsed version prints as exactly the text it came from, since the parser admits no leading
// zeros in the three numbers and keeps the other parts unchanged.
std::string to_string(const SemanticVersion& version) {
    std::string text =
        std::to_string(version.major) + '.' + std::to_string(version.minor) + '.' + std::to_string(version.patch);
    if (!version.pre_release.empty()) text += '-' + version.pre_release;
    if (!version.build.empty()) text += '+' + version.build;
    return text;
}

}  // namespace tavra::app
