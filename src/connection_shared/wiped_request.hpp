#pragma once

// A request of either connection that carries the access token, the user's message or files, and
// leaves none of them behind once it has gone.

#include <cstdint>
#include <string_view>
#include <utility>

#include "core/http_client.hpp"

namespace tavra::connection {

// Where the token's header goes among the request's headers: the service's requests are written with
// their headers in a fixed order.
enum class BearerPlace : std::uint8_t {
    First,        // before every other header
    AfterAccept,  // right after the Accept header (first when there is none)
    Last,         // after every other header
};

// Puts "Authorization: Bearer <token>" at `place` among the request's headers by moving it there, the
// only way a request gets it: a header written in the braces of a header list is copied out of them,
// and the copy left behind is released unwiped.
void insert_bearer_header(core::HttpRequest& request, BearerPlace place, std::string_view access_token);

// Header values and body are overwritten with zeros when it goes.
class WipedRequest {
public:
    explicit WipedRequest(core::HttpRequest request) noexcept : request_(std::move(request)) {}
    WipedRequest(const WipedRequest&) = delete;
    WipedRequest& operator=(const WipedRequest&) = delete;
    ~WipedRequest();

    [[nodiscard]] core::HttpRequest& get() noexcept { return request_; }

private:
    core::HttpRequest request_;
};

}  // namespace tavra::connection
