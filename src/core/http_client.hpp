#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace tavra::core {

struct HttpHeader {
    std::string name;
    std::string value;
};

struct ClientSettings {
    // Whole request, connect included, until the last body byte is read.
    std::chrono::milliseconds timeout{15000};
    std::string user_agent;
};

struct HttpClientState;

// A handle on one connection pool. Copies share the pool; any number of threads may issue requests
// through copies of one client at the same time.
struct HttpClient {
    std::shared_ptr<HttpClientState> state;
};

struct HttpRequest {
    // "GET" or "POST". A POST is never sent twice: it goes out on a connection of its own, which
    // is closed after it. GETs share the client's kept connections.
    std::string method;
    std::string url;  // https only
    // Sent exactly as listed (plus Host, User-Agent and Content-Length). Without an Accept or a
    // Content-Type here, none is sent.
    std::vector<HttpHeader> headers;
    std::string body;                                  // POST only; sent byte for byte
    std::optional<std::chrono::milliseconds> timeout;  // replaces the client's timeout
    // Read during the transfer; setting it ends the request within about 100 ms.
    const std::atomic<bool>* cancel = nullptr;
};

struct HttpResponseHead {
    long status = 0;
    std::vector<HttpHeader> headers;  // in arrival order, names as the server spelled them
};

struct HttpResponse {
    long status = 0;
    std::vector<HttpHeader> headers;
    std::string body;
};

enum class HttpFailure {
    Refused,  // unusable settings, or libcurl could not be set up: there is no client
};

enum class HttpStreamOutcome {
    Refused,     // nothing was sent
    NoAnswer,    // no usable answer head arrived (a head over 64 KiB counts as none)
    BrokenBody,  // the head arrived, the body broke off (cut, bad framing, timeout)
    Ended,       // the body arrived complete
    Stopped,     // a handler returned false
    Cancelled,   // the request's cancel flag was set
};

struct HttpStreamHandlers {
    // Called once, before any body byte, when the final (non-1xx) head is complete. False stops.
    std::function<bool(const HttpResponseHead&)> on_head;
    // Called for each piece of the body as it arrives. False stops.
    std::function<bool(std::string_view piece)> on_data;
};

// Upper bound on the bytes of all response header lines kept for one answer.
inline constexpr std::size_t kMaxHttpHeadBytes = 64 * 1024;

// How a bounded read ended.
enum class HttpReadFailure {
    Refused,       // nothing was sent
    NoAnswer,      // no answer head arrived
    HeadTooLarge,  // the head was over kMaxHttpHeadBytes
    BrokenBody,    // the head arrived, the body did not arrive whole
    BodyTooLarge,  // the body is longer than the limit (declared so, or read one byte past it)
    Cancelled,     // the request's cancel flag was set
};

[[nodiscard]] constexpr bool is_success_status(long status) noexcept { return status >= 200 && status <= 299; }
[[nodiscard]] constexpr bool every_status(long) noexcept { return true; }

[[nodiscard]] Result<HttpClient, HttpFailure> make_http_client(const ClientSettings& settings);

// The answer with its whole body, up to body_limit bytes: one byte more stops the transfer with
// BodyTooLarge. Any status (3xx, 4xx, 5xx included) is an answer; redirects are never followed.
// Only answers whose status `reads_body` accepts have their body read; for the others the transfer
// ends after the head and the body comes back empty. Bodies may carry tokens: every buffer the read
// leaves behind is wiped.
[[nodiscard]] Result<HttpResponse, HttpReadFailure> read_http_answer(const HttpClient& client,
                                                                     const HttpRequest& request, std::size_t body_limit,
                                                                     bool (*reads_body)(long status) = every_status);

// Hands the answer to the handlers as it arrives. An exception thrown by a handler ends the
// transfer and is rethrown here.
[[nodiscard]] HttpStreamOutcome stream_http(const HttpClient& client, const HttpRequest& request,
                                            HttpStreamHandlers& handlers);

// First header with this name (ASCII case-insensitive).
[[nodiscard]] std::optional<std::string_view> find_http_header(const std::vector<HttpHeader>& headers,
                                                               std::string_view name);

}  // namespace tavra::core
