/*
 * Runs an HTTPS server on its own thread and answers requests from a route table that tests may
 * change meanwhile. A request is recorded and matched under one mutex; its answer is then made,
 * delayed and written with that mutex free, so a slow answer does not hold up the others. Plain
 * answers use cpp-httplib's usual response, while cut or chunked ones are framed by hand in a
 * content provider. The same mutex guards the stopping flag, and a condition variable lets
 * shutdown interrupt delays in progress.
 */
#include "support/test_https_service.hpp"

#include <httplib.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

namespace tavra::test {
namespace {

const std::string kCertDir = TAVRA_TEST_CERT_DIR;

// The size check comes first because this form of std::equal reads as many characters of `b` as
// `a` has. The casts matter since std::tolower is undefined for negative char values.
bool ascii_iequal(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// cpp-httplib files these under the request's headers; no client sent them.
bool is_server_made(const std::string& name) {
    for (const char* made : {"REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR", "LOCAL_PORT"}) {
        if (name == made) {
            return true;
        }
    }
    return false;
}

bool has_header(const ScriptedAnswer& answer, std::string_view name) {
    return std::any_of(answer.headers.begin(), answer.headers.end(),
                       [&](const core::HttpHeader& header) { return ascii_iequal(header.name, name); });
}

// Set by the handler for the post-routing step of the same request, which runs on the same thread.
thread_local bool scripted_content_type = false;

// `served` counts the answers already picked; a responder, when set, takes precedence over
// `answers`.
struct Route {
    std::vector<ScriptedAnswer> answers;
    std::size_t served = 0;
    Responder responder;
};

// What a route gives one request: an answer at once, or the responder that will make it.
struct Pick {
    ScriptedAnswer answer;
    Responder responder;
};

// cpp-httplib serves each connection as one task of its queue, all of that connection's requests
// on the task's thread: counting per thread, from 0 at each task, counts per connection.
thread_local std::size_t requests_on_connection = 0;

class ConnectionCountingQueue : public httplib::TaskQueue {
public:
    explicit ConnectionCountingQueue(std::size_t threads) : pool_(threads) {}

    void enqueue(std::function<void()> task) override {
        pool_.enqueue([task = std::move(task)] {
            // Pool threads are reused, so without this a new connection would go on from the count
            // its thread's previous connection left.
            requests_on_connection = 0;
            task();
        });
    }
    void shutdown() override { pool_.shutdown(); }

private:
    httplib::ThreadPool pool_;
};

// Chunk sizes are hexadecimal: 26 bytes give "1a" and a line end.
std::string chunk_size_line(std::size_t size) {
    char line[32];
    const int length = std::snprintf(line, sizeof line, "%zx\r\n", size);
    return std::string(line, static_cast<std::size_t>(length));
}

}  // namespace

std::vector<std::string> RecordedRequest::header_values(std::string_view name) const {
    std::vector<std::string> values;
    for (const core::HttpHeader& header : headers) {
        if (ascii_iequal(header.name, name)) {
            values.push_back(header.value);
        }
    }
    return values;
}

struct TestHttpsService::Impl {
    explicit Impl(ServerCertificate certificate)
        : server(certificate == ServerCertificate::SignedByTestCa ? (kCertDir + "/server.pem").c_str()
                                                                  : (kCertDir + "/stranger.pem").c_str(),
                 certificate == ServerCertificate::SignedByTestCa ? (kCertDir + "/server.key").c_str()
                                                                  : (kCertDir + "/stranger.key").c_str()) {}

    httplib::SSLServer server;
    std::thread thread;
    int port = 0;

    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::map<std::pair<std::string, std::string>, Route> routes;  // (method, target)
    std::vector<RecordedRequest> recorded;

    // False when the service is stopping and the caller should give up.
    bool pause(std::chrono::milliseconds delay) {
        std::unique_lock lock(mutex);
        if (delay.count() > 0) {
            // The predicate keeps a spurious wakeup from ending the delay early, and ends the wait
            // at once when the service is already stopping.
            wake.wait_for(lock, delay, [this] { return stopping; });
        }
        return !stopping;
    }

    // Call with `mutex` held: it reads the table and advances `served`. "/a?x=1" is looked up as
    // it stands, then as "/a". The responder is returned as a copy, so it can run after unlocking
    // even if the route is replaced meanwhile.
    Pick pick(const std::string& method, const std::string& target) {
        auto found = routes.find({method, target});
        if (found == routes.end()) {
            const std::string path = target.substr(0, target.find('?'));
            found = routes.find({method, path});
        }
        if (found != routes.end() && found->second.responder) {
            return Pick{{}, found->second.responder};
        }
        // An empty answer list counts as no route, which also keeps the size() - 1 below from
        // wrapping around.
        if (found == routes.end() || found->second.answers.empty()) {
            ScriptedAnswer missing;
            missing.status = 404;
            return Pick{missing, {}};
        }
        Route& route = found->second;
        // With two answers, successive requests get indexes 0, 1, 1 and so on.
        const std::size_t index = std::min(route.served, route.answers.size() - 1);
        ++route.served;
        return Pick{route.answers[index], {}};
    }

    void handle(const httplib::Request& request, httplib::Response& response) {
        // The post-increment stores the count before this request: 0 for a connection's first, 1
        // for its second.
        RecordedRequest record{
            request.method,          request.target, {}, request.body, std::chrono::steady_clock::now(),
            requests_on_connection++};
        for (const auto& [name, value] : request.headers) {
            if (!is_server_made(name)) {
                record.headers.push_back({name, value});
            }
        }
        Pick picked;
        {
            // Recording and picking share one lock, so the recorded order is also the order in
            // which scripted answers are given out.
            std::lock_guard lock(mutex);
            recorded.push_back(record);
            picked = pick(request.method, request.target);
        }
        // Runs unlocked, so a responder may call this service's own methods, such as requests();
        // under the non-recursive mutex that would deadlock.
        ScriptedAnswer answer = picked.responder ? picked.responder(record) : std::move(picked.answer);
        // When the service stops, the delay ends early and the answer is still attempted, so the
        // result is not needed.
        static_cast<void>(pause(answer.delay));

        if (answer.drop_connection) {
            // Ends the TCP connection under cpp-httplib: its answer then finds nowhere to go, and
            // it closes the socket as after any failed write.
            ::shutdown(SSL_get_fd(request.ssl), SHUT_RDWR);
            return;
        }
        response.status = answer.status;
        scripted_content_type = has_header(answer, "Content-Type");
        if (answer.pieces.empty() && !answer.cut_after) {
            for (const core::HttpHeader& header : answer.headers) {
                response.set_header(header.name, header.value);
            }
            response.body = std::move(answer.body);
            return;
        }
        // The body is written raw, framing included, so that it can be cut anywhere.
        auto script = std::make_shared<const ScriptedAnswer>(std::move(answer));
        // The provider runs after this method has returned, so it shares ownership of the script
        // instead of referring to a local.
        response.set_content_provider(
            "", [this, script](std::size_t, httplib::DataSink& sink) { return write_body(*script, sink); });
        // Setting the provider adds a Content-Type of its own, so the clearing must come after it
        // and before the scripted headers.
        response.headers.clear();
        for (const core::HttpHeader& header : script->headers) {
            response.set_header(header.name, header.value);
        }
        if (script->pieces.empty()) {
            // Announces the whole body even when it will be cut: 10 bytes with a cut after 4
            // announce 10 and send 4.
            response.set_header("Content-Length", std::to_string(script->body.size()));
        } else {
            response.set_header("Transfer-Encoding", "chunked");
        }
    }

    // False cuts the connection.
    bool write_body(const ScriptedAnswer& script, httplib::DataSink& sink) {
        // Without a cut the limit is larger than any body, so the comparisons below need no
        // special case.
        const std::size_t cut = script.cut_after.value_or(SIZE_MAX);
        if (script.pieces.empty()) {
            sink.write(script.body.data(), std::min(cut, script.body.size()));
            if (cut < script.body.size()) {
                return false;
            }
            sink.done();
            return true;
        }
        // Counts piece data only, not chunk framing, and runs on across pieces and rounds.
        std::size_t sent = 0;
        for (std::size_t round = 0; round < script.rounds; ++round) {
            for (const BodyPiece& piece : script.pieces) {
                if (!pause(piece.delay)) {
                    return false;
                }
                if (piece.data.empty()) {
                    continue;  // an empty chunk would end the body
                }
                const std::string size_line = chunk_size_line(piece.data.size());
                if (!sink.write(size_line.data(), size_line.size())) {
                    return false;
                }
                // With pieces "abcd" and "efgh" and a cut after 6, the second chunk announces 4
                // bytes but only "ef" goes out.
                const std::size_t allowed = std::min(piece.data.size(), cut - sent);
                if (!sink.write(piece.data.data(), allowed)) {
                    return false;
                }
                sent += allowed;
                // A cut that falls exactly at a piece's end still breaks the connection, before
                // the chunk's closing line end.
                if (allowed < piece.data.size() || sent == cut || !sink.write("\r\n", 2)) {
                    return false;
                }
            }
            // Looks at the stopping flag once more, so that a stream interrupted by shutdown does
            // not get the ending of a complete body.
            if (!pause(std::chrono::milliseconds(0))) {
                return false;
            }
        }
        // The zero-size chunk ends the body for the client; done() only tells cpp-httplib that the
        // provider has finished.
        sink.write("0\r\n\r\n", 5);
        sink.done();
        return true;
    }
};

TestHttpsService::TestHttpsService(ServerCertificate certificate, int port)
    : impl_(std::make_unique<Impl>(certificate)) {
    // A client that goes away mid-answer must not end the test program through SIGPIPE.
    static std::once_flag ignore_sigpipe;
    std::call_once(ignore_sigpipe, [] { std::signal(SIGPIPE, SIG_IGN); });

    httplib::SSLServer& server = impl_->server;
    if (!server.is_valid()) {
        throw std::runtime_error("test HTTPS service: cannot load " + kCertDir);
    }
    // Idle keep-alive connections each hold a worker, and a client pool keeps several open.
    server.new_task_queue = [] { return new ConnectionCountingQueue(32); };
    server.set_keep_alive_timeout(2);
    // An answer's head and body go out as separate writes: without this, the body waits for the
    // client's delayed acknowledgement of the head (40 ms on Linux).
    server.set_tcp_nodelay(true);
    // The raw pointer stays valid because Impl lives on the heap and the destructor joins the
    // server thread before freeing it.
    const auto handler = [impl = impl_.get()](const httplib::Request& request, httplib::Response& response) {
        impl->handle(request, response);
    };
    // The pattern is a regular expression that leaves the choice of route to `pick`.
    const std::string any = ".*";
    server.Get(any, handler);
    server.Post(any, handler);
    server.Put(any, handler);
    server.Patch(any, handler);
    server.Delete(any, handler);
    server.Options(any, handler);
    server.set_post_routing_handler([](const httplib::Request&, httplib::Response& response) {
        if (!scripted_content_type) {
            response.headers.erase("Content-Type");  // cpp-httplib adds text/plain by itself
        }
    });

    if (port == 0) {
        impl_->port = server.bind_to_any_port("127.0.0.1");
    } else {
        impl_->port = server.bind_to_port("127.0.0.1", port) ? port : -1;
    }
    // Failures must be thrown before the thread starts: unwinding past a running std::thread would
    // terminate the program.
    if (impl_->port <= 0) {
        throw std::runtime_error("test HTTPS service: cannot bind 127.0.0.1");
    }
    impl_->thread = std::thread([&server] { server.listen_after_bind(); });
    // stop() does nothing until the server runs, so the destructor must not come before that.
    while (!server.is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The flag is set under the lock so that a waiter cannot miss it between its check and its sleep.
// Waking the waiters before stop() and join() lets delayed handlers finish; a responder that
// blocks is not interrupted and holds up the join.
TestHttpsService::~TestHttpsService() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->wake.notify_all();
    impl_->server.stop();
    impl_->thread.join();
}

// Needs no lock: the port is settled before the server thread starts and does not change
// afterwards.
int TestHttpsService::port() const { return impl_->port; }

void TestHttpsService::answer(const std::string& method, const std::string& target, ScriptedAnswer answer) {
    answer_in_turn(method, target, {std::move(answer)});
}

// Replaces the route whole, so the count starts again at the first answer and an earlier responder
// is dropped.
void TestHttpsService::answer_in_turn(const std::string& method, const std::string& target,
                                      std::vector<ScriptedAnswer> answers) {
    std::lock_guard lock(impl_->mutex);
    impl_->routes[{method, target}] = Route{std::move(answers), 0, {}};
}

void TestHttpsService::respond(const std::string& method, const std::string& target, Responder responder) {
    std::lock_guard lock(impl_->mutex);
    impl_->routes[{method, target}] = Route{{}, 0, std::move(responder)};
}

// Returns a copy, which later requests and clear_requests() leave untouched.
std::vector<RecordedRequest> TestHttpsService::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->recorded;
}

void TestHttpsService::clear_requests() {
    std::lock_guard lock(impl_->mutex);
    impl_->recorded.clear();
}

core::HttpRouting TestHttpsService::routing(const std::vector<std::string>& hosts) const {
    core::HttpRouting routing;
    for (const std::string& host : hosts) {
        routing.connect_to.push_back(host + ":443:127.0.0.1:" + std::to_string(impl_->port));
    }
    routing.ca_file = kCertDir + "/ca.pem";
    return routing;
}

}  // namespace tavra::test
