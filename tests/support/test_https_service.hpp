#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/http_client.hpp"
#include "core/http_routing.hpp"

namespace tavra::test {

struct BodyPiece {
    std::string data;
    std::chrono::milliseconds delay{0};  // waited before this piece goes out
};

struct ScriptedAnswer {
    int status = 200;
    // Sent as given. Without a Content-Type here the answer has none.
    std::vector<core::HttpHeader> headers;
    std::chrono::milliseconds delay{0};  // waited before the head goes out
    // With no pieces, `body` goes out whole under a Content-Length.
    std::string body;
    // When there are pieces, each goes out as one chunk of a chunked body, the whole list `rounds`
    // times over (a long stream without a long script).
    std::vector<BodyPiece> pieces;
    std::size_t rounds = 1;
    // The connection is cut after this many body bytes. With `body` the Content-Length still
    // announces all of it; with pieces the cut may fall inside a chunk.
    std::optional<std::size_t> cut_after;
    // The request was read whole; its connection is then closed without any answer byte, as by a
    // service that drops a kept-alive connection just as a request arrives on it.
    bool drop_connection = false;
};

struct RecordedRequest {
    std::string method;
    std::string target;  // path and query as the client sent them
    std::vector<core::HttpHeader> headers;
    std::string body;
    std::chrono::steady_clock::time_point arrived{};  // when the whole request had been read
    // How many requests its connection had carried before it: above 0, a reused connection.
    std::size_t earlier_on_connection = 0;

    // Every value sent under this name (ASCII case-insensitive), in the order received.
    [[nodiscard]] std::vector<std::string> header_values(std::string_view name) const;
};

// Makes the answer from the request itself: for services that keep state between requests.
using Responder = std::function<ScriptedAnswer(const RecordedRequest&)>;

enum class ServerCertificate {
    SignedByTestCa,  // trusted by routing()
    SelfSigned,      // same host names, but no client that trusts only the test CA accepts it
};

// An HTTPS service on 127.0.0.1 (a free port) answering from a table of scripted answers and
// recording every request, for tests of anything that talks HTTPS. Requests without a route get an
// empty 404.
class TestHttpsService {
public:
    // Port 0 takes a free port; another port that cannot be bound throws.
    explicit TestHttpsService(ServerCertificate certificate = ServerCertificate::SignedByTestCa, int port = 0);
    TestHttpsService(const TestHttpsService&) = delete;
    TestHttpsService& operator=(const TestHttpsService&) = delete;
    // Stops at once: delays and streams still running end early.
    ~TestHttpsService();

    [[nodiscard]] int port() const;

    // Every request with this method and target gets this answer. A target with a '?' must match
    // path and query exactly; one without matches its path under any query. An exact match wins.
    void answer(const std::string& method, const std::string& target, ScriptedAnswer answer);
    // Successive requests get successive answers; the last one then repeats.
    void answer_in_turn(const std::string& method, const std::string& target, std::vector<ScriptedAnswer> answers);
    // Every request with this method and target is answered by `responder`, called on the service's
    // thread without any of the service's locks held. Replaces scripted answers of the same route,
    // and is replaced by later ones.
    void respond(const std::string& method, const std::string& target, Responder responder);

    [[nodiscard]] std::vector<RecordedRequest> requests() const;
    // Forgets the requests recorded so far (for long runs, such as benchmarks).
    void clear_requests();

    // Sends these hosts' port 443 here and trusts only the test CA.
    [[nodiscard]] core::HttpRouting routing(const std::vector<std::string>& hosts = {"desktop.quorvane.com",
                                                                                     "canary.quorvane.com"}) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tavra::test
