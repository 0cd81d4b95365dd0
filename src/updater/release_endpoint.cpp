/*
 * Builds the address an update check asks: placeholders are filled in first, and the result must
 * then parse as an https URL before it is handed back in the URL module's own written form.
 */
#include "updater/release_endpoint.hpp"

#include <array>
#include <utility>

#include "core/url.hpp"

namespace tavra::updater {
namespace {

// The search resumes after the inserted text, so a value containing `from` is not replaced again
// and the loop ends.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
}

}  // namespace

std::string fill_endpoint_template(std::string_view endpoint, const EndpointValues& values) {
    const std::array<std::pair<std::string_view, std::string_view>, 4> placeholders{{
        {"current_version", values.current_version},
        {"target", values.target},
        {"arch", values.arch},
        {"bundle_type", values.bundle_type},
    }};
    std::string filled(endpoint);
    for (const auto& [name, value] : placeholders) {
        replace_all(filled, "%7B%7B" + std::string(name) + "%7D%7D", value);
    }
    for (const auto& [name, value] : placeholders) {
        replace_all(filled, "{{" + std::string(name) + "}}", value);
    }
    return filled;
}

std::optional<std::string> release_endpoint_address(std::string_view endpoint, const EndpointValues& values) {
    const auto url = core::parse_url(fill_endpoint_template(endpoint, values));
    // Judged after filling, because the values become part of the URL and can decide whether it
    // parses.
    if (!url || url->scheme != "https") return std::nullopt;
    return core::url_href(*url);
}

}  // namespace tavra::updater
