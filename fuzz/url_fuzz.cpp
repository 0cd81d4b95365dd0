// Any input: no crash, and a parsed URL's serialisation parses again to the same URL.
#include <cstdlib>
#include <string>

#include "core/url.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    static const auto base = tavra::core::parse_url("https://desktop.quorvane.com/a/b?c#d");
    for (const tavra::core::Url* b : {static_cast<const tavra::core::Url*>(nullptr), &*base}) {
        auto url = tavra::core::parse_url(input, b);
        if (!url) continue;
        const std::string href = tavra::core::url_href(*url);
        auto again = tavra::core::parse_url(href);
        if (!again || tavra::core::url_href(*again) != href) std::abort();
        (void)tavra::core::url_origin_text(*url);
    }
    return 0;
}
