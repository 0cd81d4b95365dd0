#pragma once

#include <string_view>
#include <vector>

#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "core/url.hpp"

namespace tavra::core {

// Reads the payload of an opened-links event: a JSON array of absolute URL texts. One element that is
// not a string or does not parse as a URL refuses the whole payload.
[[nodiscard]] Result<std::vector<Url>, JsonReadFailure> parse_deep_link_urls(std::string_view payload);

}  // namespace tavra::core
