// Links any program can hand us: the payload of an opened-links announcement (a JSON list of URLs)
// and the callback link itself. The input is read both ways.
//   - A payload that reads gives URLs whose serialisation reads back the same; each goes on as that
//     serialisation, so a callback read from it must read as from the text it came from.
//   - A callback that reads has values of the documented shapes, and the canonical link written from
//     them reads back to the same values.
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "connection_shared/token_shape.hpp"
#include "core/deep_link_payload.hpp"
#include "core/url.hpp"
#include "quorvane_client/authorization_callback.hpp"
#include "quorvane_client/authorization_checks.hpp"
#include "quorvane_client/authorization_settings.hpp"

namespace {

using namespace tavra;

void check(bool holds) {
    if (!holds) std::abort();
}

struct Values {
    std::string request;
    std::string state;
    std::string code;
    friend bool operator==(const Values&, const Values&) = default;
};

std::optional<Values> read_callback(std::string_view link) {
    auto callback = quorvane::parse_authorization_callback(link);
    if (!callback) {
        check(callback.error() == ProtocolErrorCode::InvalidData);
        return std::nullopt;
    }
    return Values{callback->request, std::string(callback->state.view()), std::string(callback->code.view())};
}

void check_callback(std::string_view link) {
    const auto values = read_callback(link);
    if (!values) return;
    check(connection::is_prefixed_token(values->request, quorvane::kRequestIdPrefix));
    check(connection::is_prefixed_token(values->code, quorvane::kAuthorizationCodePrefix));
    check(connection::is_url_safe_token(values->state));
    // The values are URL-safe, so they go into a query as they are.
    const std::string canonical = std::string(quorvane::kCallbackScheme) + "://" +
                                  std::string(quorvane::kCallbackHost) + std::string(quorvane::kCallbackPath) +
                                  "?request=" + values->request + "&state=" + values->state + "&code=" + values->code;
    check(read_callback(canonical) == values);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    check_callback(input);
    if (const auto url = core::parse_url(input)) {
        const std::string href = core::url_href(*url);
        check(read_callback(href) == read_callback(input));
    }

    auto urls = core::parse_deep_link_urls(input);
    if (!urls) return 0;
    for (const core::Url& url : *urls) {
        const std::string href = core::url_href(url);
        const auto again = core::parse_url(href);
        check(again && core::url_href(*again) == href);
        check_callback(href);
    }
    return 0;
}
