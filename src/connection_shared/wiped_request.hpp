#pragma once

// A request of either connection that carries the access token, the user's message or files, and
// leaves none of them behind once it has gone.

#include <string_view>
#include <utility>

#include "core/http_client.hpp"

namespace tavra::connection {

// "Authorization: Bearer <token>", built without leaving an unwiped copy of the token behind.
[[nodiscard]] core::HttpHeader bearer_header(std::string_view access_token);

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
