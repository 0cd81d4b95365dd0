/*
 * Turns a JSON array of texts into parsed URLs in the same order, all or nothing.
 */
#include "core/deep_link_payload.hpp"

#include <string>

namespace tavra::core {

Result<std::vector<Url>, JsonReadFailure> parse_deep_link_urls(std::string_view payload) {
    auto texts = read_json<std::vector<std::string>>(payload);
    if (!texts) return texts.error();
    std::vector<Url> urls;
    urls.reserve(texts->size());
    for (const std::string& text : *texts) {
        auto url = parse_url(text);
        // URLs parsed so far are dropped with the vector.
        if (!url) return JsonReadFailure::BadValue;
        urls.push_back(std::move(*url));
    }
    return urls;
}

}  // namespace tavra::core
