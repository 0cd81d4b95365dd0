#pragma once

#include <string>
#include <string_view>

#include "core/http_client.hpp"
#include "core/protocol_error.hpp"
#include "core/result.hpp"
#include "core/url.hpp"

namespace tavra::quorvane {

// The service origin and a configured HTTPS client of the authorization connection. Built fresh for
// each operation.
struct ConnectionClient {
    core::Url base;
    core::HttpClient client;
};

// HTTPS only, no redirects, 15 s total time-out, the service user agent. Fails with SetupRefused.
[[nodiscard]] Result<ConnectionClient, ProtocolErrorCode> build_connection_client();

// The only way to make a request URL of this connection: the path must be one of the service's
// endpoints (or the completion lookup with a well-formed message id), and the joined URL must stay on
// the base's origin over HTTPS. Gives the absolute URL, or SetupRefused.
[[nodiscard]] Result<std::string, ProtocolErrorCode> connection_endpoint_url(const core::Url& base,
                                                                             std::string_view path);

// The completion lookup path for a message id.
[[nodiscard]] std::string completion_lookup_path(std::string_view client_message_id);

}  // namespace tavra::quorvane
