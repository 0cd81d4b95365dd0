#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavra::core {

// Name/value pairs of an application/x-www-form-urlencoded text, as a browser's URLSearchParams reads
// it: '&' separates pairs (empty ones skipped), the first '=' splits name from value (none: empty
// value), '+' is a space, "%XX" is a byte (malformed escapes stay as typed), and bytes that are not
// UTF-8 become U+FFFD. Repeated names are kept, in order. A leading '?' is data, not a separator:
// pass a URL's query, which has none.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> parse_form_urlencoded(std::string_view query);

}  // namespace tavra::core
