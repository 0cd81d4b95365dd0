#include "core/http_routing.hpp"

namespace tavra::core {

// The production program has no way to send a request anywhere but the host its URL names.
std::optional<HttpRouting> current_http_routing() { return std::nullopt; }

}  // namespace tavra::core
