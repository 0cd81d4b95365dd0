#pragma once

// What every conversation request has in common: the bearer header, a request that wipes what it
// carried (both shared with the device pairing connection), and an answer read only when its status
// says it succeeded and only up to a named limit.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "connection_shared/wiped_request.hpp"
#include "core/http_client.hpp"
#include "core/result.hpp"

namespace tavra::quorvane {

using connection::WipedRequest;

enum class FetchFailure : std::uint8_t {
    NotAnswered,  // nothing was sent, or no answer head arrived
    BrokenBody,   // a success head arrived, its body did not arrive whole
    TooLarge,     // a success body longer than the limit; reading stopped one byte past it
};

// The status, and for a status in 200..299 the whole body (exactly `limit` bytes are accepted).
// Another status's body is not read.
struct FetchedAnswer {
    long status = 0;
    std::string body;
};

[[nodiscard]] Result<FetchedAnswer, FetchFailure> fetch_success_body(const core::HttpClient& client,
                                                                     const core::HttpRequest& request,
                                                                     std::size_t limit);

}  // namespace tavra::quorvane
