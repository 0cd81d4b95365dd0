/*
 * Adds the access token's header to a request at a chosen place, and zeroes the request's header
 * values and body when its holder is destroyed.
 */
#include "connection_shared/wiped_request.hpp"

#include <algorithm>
#include <iterator>
#include <string>

#include "core/wipe.hpp"

namespace tavra::connection {

namespace {

core::HttpHeader bearer_header(std::string_view access_token) {
    constexpr std::string_view kScheme = "Bearer ";
    std::string value;
    value.reserve(kScheme.size() + access_token.size());
    value.append(kScheme).append(access_token);
    return core::HttpHeader{"Authorization", std::move(value)};
}

}  // namespace

void insert_bearer_header(core::HttpRequest& request, BearerPlace place, std::string_view access_token) {
    auto& headers = request.headers;
    // Starts at the front, so AfterAccept falls back to first place when no header is named
    // exactly "Accept"; the comparison is case-sensitive.
    auto position = headers.begin();
    if (place == BearerPlace::Last) {
        position = headers.end();
    } else if (place == BearerPlace::AfterAccept) {
        const auto accept = std::find_if(headers.begin(), headers.end(),
                                         [](const core::HttpHeader& header) { return header.name == "Accept"; });
        if (accept != headers.end()) position = std::next(accept);
    }
    headers.insert(position, bearer_header(access_token));
}

WipedRequest::~WipedRequest() {
    // Header names are left as they are, since the token sits in the value.
    for (core::HttpHeader& header : request_.headers) core::wipe(header.value);
    core::wipe(request_.body);
}

}  // namespace tavra::connection
