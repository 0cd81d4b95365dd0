#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tavra::core {

// Where requests go when they must not go where their URL says: only test programs ever have one.
struct HttpRouting {
    // CURLOPT_CONNECT_TO entries, "host:443:127.0.0.1:PORT".
    std::vector<std::string> connect_to;
    // The only CA trusted while routed; peer and host verification stay on.
    std::string ca_file;
};

// Defined exactly once per program: the production program links http_routing_direct.cpp (never any
// routing), test programs link tests/support/test_routing.cpp. Asked once per request.
std::optional<HttpRouting> current_http_routing();

}  // namespace tavra::core
