#include "connection_shared/wiped_request.hpp"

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

void insert_bearer_header(core::HttpRequest& request, std::size_t position, std::string_view access_token) {
    request.headers.insert(request.headers.begin() + static_cast<std::ptrdiff_t>(position), bearer_header(access_token));
}

WipedRequest::~WipedRequest() {
    for (core::HttpHeader& header : request_.headers) core::wipe(header.value);
    core::wipe(request_.body);
}

}  // namespace tavra::connection
