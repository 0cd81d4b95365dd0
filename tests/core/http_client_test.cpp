/*
 * Runs the HTTP client against a scripted TLS service on this machine and checks both what it
 * reports and what reached the wire. The fixture routes the service's host name to the local one;
 * a test registers answers, sends a request and compares the outcome with the requests the service
 * recorded. One entry point, read_http_answer, collects a body up to a limit, and the other,
 * stream_http, hands the head and the pieces to handlers that may stop it.
 */
#include "core/http_client.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/test_https_service.hpp"
#include "support/test_routing.hpp"

namespace tavra::core {
namespace {

using namespace std::chrono_literals;
using test::BodyPiece;
using test::ScriptedAnswer;
using test::TestHttpsService;

const std::string kService = "https://desktop.quorvane.com";

// A plain TCP listener on 127.0.0.1 that only tells whether anybody connected to it.
class PlainListener {
public:
    // Binds to port 0, so the kernel picks a free port, and reads the number back with
    // getsockname.
    PlainListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The chain stops at the first step that fails. The port in the address is still 0 until
        // getsockname replaces it.
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd_, 4) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            // This marks the test as failed but does not leave the constructor, so the object must
            // stay usable with no socket.
            ADD_FAILURE() << "cannot listen on 127.0.0.1";
        }
        port_ = ntohs(address.sin_port);
    }
    // The object owns the descriptor, and a copy would close it a second time.
    PlainListener(const PlainListener&) = delete;
    PlainListener& operator=(const PlainListener&) = delete;
    ~PlainListener() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int port() const { return port_; }
    // The kernel completes a connection without accept being called, and the listening socket then
    // polls as readable. A timeout of 0 makes this a look at the present moment, so call it after
    // the request has ended.
    bool was_contacted() const {
        pollfd waiting{fd_, POLLIN, 0};
        return ::poll(&waiting, 1, 0) > 0;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

// The temporary listener is closed before the caller gets the number, so nothing listens there any
// more.
int unused_port() { return PlainListener().port(); }

// A failed creation is recorded and an empty client is returned, because a function with a result
// cannot use ASSERT.
HttpClient new_client(ClientSettings settings = {15s, "TavraTest/1.0"}) {
    auto made = make_http_client(settings);
    EXPECT_TRUE(made.ok());
    return made.ok() ? made.value() : HttpClient{};
}

// The last two fields leave the request without a timeout of its own, so the client's applies, and
// without a cancel flag.
HttpRequest get(const std::string& target) {
    return HttpRequest{"GET", kService + target, {}, {}, std::nullopt, nullptr};
}

HttpRequest post(const std::string& target, std::string body) {
    return HttpRequest{"POST", kService + target, {}, std::move(body), std::nullopt, nullptr};
}

ScriptedAnswer answer_with(std::string body, int status = 200) {
    ScriptedAnswer answer;
    answer.status = status;
    answer.body = std::move(body);
    return answer;
}

// An answer made of pieces goes out chunked. Tests that need a very long body set rounds to send
// the pieces again and again.
ScriptedAnswer chunked(std::vector<BodyPiece> pieces) {
    ScriptedAnswer answer;
    answer.pieces = std::move(pieces);
    return answer;
}

// Header names ignore case, so they are compared in lower case. The set hides repeats; a test that
// cares about them looks at header_values.
std::set<std::string> lowercase_names(const std::vector<HttpHeader>& headers) {
    std::set<std::string> names;
    for (const HttpHeader& header : headers) {
        std::string name = header.name;
        // The parameter is unsigned char because std::tolower is undefined for negative values,
        // which a plain char can have.
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        names.insert(name);
    }
    return names;
}

// Member order matters: the client goes first, closing its connections before the service stops.
class HttpClientTest : public ::testing::Test {
protected:
    // Construction depends on the order too: the routing is taken from a service that already
    // exists, and the client is made with the routing in place.
    TestHttpsService service_;
    test::ScopedTestRouting routing_{service_.routing()};
    HttpClient client_ = new_client();
};

// The sets of names are compared for equality, so a header that libcurl adds by default, such as
// Accept or a form Content-Type on a POST, fails the test.
TEST_F(HttpClientTest, SendsExactlyTheListedHeaders) {
    struct Case {
        const char* name;
        HttpRequest request;
        std::set<std::string> expected_names;
        std::vector<HttpHeader> expected_values;
    };
    HttpRequest with_accept = get("/head?x=1");
    with_accept.headers = {{"Accept", "application/json"}, {"Authorization", "Bearer t0ken"}};
    HttpRequest form = post("/head", "a=1");
    HttpRequest typed = post("/head", "{}");
    typed.headers = {{"Content-Type", "application/json"}};
    const std::vector<Case> cases = {
        {"bare GET", get("/head"), {"host", "user-agent"}, {{"User-Agent", "TavraTest/1.0"}}},
        {"GET with Accept",
         with_accept,
         {"host", "user-agent", "accept", "authorization"},
         {{"Accept", "application/json"}, {"Authorization", "Bearer t0ken"}}},
        {"POST without a type", form, {"host", "user-agent", "content-length"}, {{"Content-Length", "3"}}},
        {"POST with a type",
         typed,
         {"host", "user-agent", "content-length", "content-type"},
         {{"Content-Type", "application/json"}}},
    };
    service_.answer("GET", "/head", answer_with("ok"));
    service_.answer("POST", "/head", answer_with("ok"));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The service keeps its record through all the cases, so each one checks that the record
        // grew by exactly one before reading the last entry.
        const std::size_t before = service_.requests().size();
        auto response = read_http_answer(client_, c.request, 1024);
        ASSERT_TRUE(response.ok());
        EXPECT_EQ(response->status, 200);
        const std::vector<test::RecordedRequest> seen = service_.requests();
        ASSERT_EQ(seen.size(), before + 1);
        EXPECT_EQ(lowercase_names(seen.back().headers), c.expected_names);
        for (const HttpHeader& expected : c.expected_values) {
            // Comparing with a list of one value also shows that the header was not sent twice.
            EXPECT_EQ(seen.back().header_values(expected.name), std::vector<std::string>{expected.value})
                << expected.name;
        }
    }
}

TEST_F(HttpClientTest, BinaryBodiesTravelIntactBothWays) {
    // Over a megabyte, where libcurl would otherwise ask "Expect: 100-continue" first.
    std::string body;
    // Every seventh byte is NUL and the others run through the byte values, so text handling that
    // stops at a NUL or alters high bytes would show.
    for (int i = 0; body.size() < 2 * 1024 * 1024; ++i) {
        body.push_back(static_cast<char>(i % 7 == 0 ? 0 : i & 0xff));
    }
    // Eight bytes with NULs inside; the length keeps the text from ending at the first one.
    const std::string answer = std::string("\0\x01\xff\0tail", 8);
    service_.answer("POST", "/upload", answer_with(answer));

    // The limit of 64 applies to the answer; the request body is far longer and must still go out
    // whole.
    auto response = read_http_answer(client_, post("/upload", body), 64);

    ASSERT_TRUE(response.ok());
    EXPECT_EQ(response->body, answer);
    const std::vector<test::RecordedRequest> seen = service_.requests();
    ASSERT_EQ(seen.size(), 1u);
    // A plain comparison, so that a mismatch does not print two bodies of 2 MiB.
    EXPECT_TRUE(seen[0].body == body);
    EXPECT_TRUE(seen[0].header_values("Expect").empty());
}

TEST_F(HttpClientTest, BodyLimitAllowsExactlyTheLimit) {
    const std::string body(1000, 'x');
    service_.answer("GET", "/sized", answer_with(body));
    // The pieces hold 600 and 400 bytes, so a limit of 999 is passed in the second one, after part
    // of the body was already accepted.
    service_.answer("GET", "/chunked", chunked({{body.substr(0, 600)}, {body.substr(600)}}));
    struct Case {
        const char* target;
        std::size_t limit;
        bool accepted;
    };
    // The chunked answer has no Content-Length, so only the byte count can catch it.
    for (const Case& c : {Case{"/sized", 1000, true}, Case{"/sized", 999, false}, Case{"/chunked", 1000, true},
                          Case{"/chunked", 999, false}}) {
        SCOPED_TRACE(std::string(c.target) + " limit " + std::to_string(c.limit));
        auto response = read_http_answer(client_, get(c.target), c.limit);
        if (c.accepted) {
            ASSERT_TRUE(response.ok());
            EXPECT_EQ(response->body, body);
        } else {
            ASSERT_FALSE(response.ok());
            EXPECT_EQ(response.error(), HttpReadFailure::BodyTooLarge);
        }
    }
}

TEST_F(HttpClientTest, TellsAnOversizedBodyFromABrokenOne) {
    // 50 MiB that would all be held in memory if the limit were checked only at the end.
    ScriptedAnswer huge = chunked({{std::string(64 * 1024, 'z')}});
    // 800 rounds of 64 KiB make the 50 MiB.
    huge.rounds = 800;
    service_.answer("GET", "/huge", huge);
    ScriptedAnswer cut = answer_with(std::string(100, 'c'));
    // The connection ends after 10 of the 100 bytes. That is well below the limit of 1024, so the
    // early end is the one possible cause of failure.
    cut.cut_after = 10;
    service_.answer("GET", "/cut", cut);

    for (const auto& [target, expected] :
         {std::pair{"/huge", HttpReadFailure::BodyTooLarge}, std::pair{"/cut", HttpReadFailure::BrokenBody}}) {
        SCOPED_TRACE(target);
        auto response = read_http_answer(client_, get(target), 1024);
        ASSERT_FALSE(response.ok());
        EXPECT_EQ(response.error(), expected);
    }
}

TEST_F(HttpClientTest, HeadOverItsBoundEndsTheRequest) {
    ScriptedAnswer answer = answer_with("ok");
    // The value alone is as long as the bound, so the header's name and the rest of the head push
    // it over.
    answer.headers = {{"X-Padding", std::string(kMaxHttpHeadBytes, 'p')}};
    service_.answer("GET", "/fat-head", answer);

    auto fetched = read_http_answer(client_, get("/fat-head"), 1024);
    // No handler is set here; stream_http must cope with empty ones.
    HttpStreamHandlers handlers;
    const HttpStreamOutcome streamed = stream_http(client_, get("/fat-head"), handlers);

    ASSERT_FALSE(fetched.ok());
    EXPECT_EQ(fetched.error(), HttpReadFailure::HeadTooLarge);
    // Streaming has no outcome of its own for a head that is too large: the handlers saw nothing,
    // so it counts as no answer.
    EXPECT_EQ(streamed, HttpStreamOutcome::NoAnswer);
}

TEST_F(HttpClientTest, ReadsOnlyTheBodiesItIsAskedToRead) {
    // At 4096 bytes this body is over the limit of 1024 used below, so reading it would turn the
    // answer into BodyTooLarge.
    service_.answer("GET", "/refused", answer_with(std::string(4096, 'r'), 503));
    ScriptedAnswer endless_error = chunked({{std::string(64 * 1024, 'e')}});
    endless_error.status = 500;
    endless_error.rounds = 800;
    service_.answer("GET", "/endless-error", endless_error);
    // 1024 bytes meet the limit exactly and 1025 pass it by one, so the limit still holds for the
    // bodies that are read.
    service_.answer("GET", "/fine", answer_with(std::string(1024, 'f')));
    service_.answer("GET", "/long", answer_with(std::string(1025, 'l')));
    ScriptedAnswer fat_head = answer_with("ok");
    fat_head.headers = {{"X-Padding", std::string(kMaxHttpHeadBytes, 'p')}};
    service_.answer("GET", "/fat-head", fat_head);

    for (const char* target : {"/refused", "/endless-error"}) {
        SCOPED_TRACE(target);
        // The last argument decides from the status whether the body is read. For these statuses
        // it says no, and the caller gets the status with an empty body.
        auto answer = read_http_answer(client_, get(target), 1024, is_success_status);
        ASSERT_TRUE(answer.ok()) << "an unread body is no failure, however long";
        EXPECT_GE(answer->status, 500);
        EXPECT_TRUE(answer->body.empty());
    }
    auto fine = read_http_answer(client_, get("/fine"), 1024, is_success_status);
    ASSERT_TRUE(fine.ok());
    EXPECT_EQ(fine->body.size(), 1024u);

    // The status filter lifts neither bound: a successful answer can still have too long a body,
    // and the head is limited before any body is considered.
    const std::pair<const char*, HttpReadFailure> failures[] = {{"/long", HttpReadFailure::BodyTooLarge},
                                                                {"/fat-head", HttpReadFailure::HeadTooLarge}};
    for (const auto& [target, expected] : failures) {
        SCOPED_TRACE(target);
        auto answer = read_http_answer(client_, get(target), 1024, is_success_status);
        ASSERT_FALSE(answer.ok());
        EXPECT_EQ(answer.error(), expected);
    }
}

TEST_F(HttpClientTest, KeepsResponseHeadersInOrder) {
    ScriptedAnswer answer = answer_with("{}");
    // The spaces around the value test trimming, and the differing case in the lookups below tests
    // that names match without regard to it.
    answer.headers = {{"Content-Type", "application/json"}, {"X-Trace", "  spaced  "}};
    service_.answer("GET", "/headers", answer);

    auto response = read_http_answer(client_, get("/headers"), 64);

    ASSERT_TRUE(response.ok());
    EXPECT_EQ(find_http_header(response->headers, "content-type"), "application/json");
    EXPECT_EQ(find_http_header(response->headers, "X-TRACE"), "spaced");
    // A header that is absent gives no value, which a caller can tell from one that is present but
    // empty.
    EXPECT_EQ(find_http_header(response->headers, "X-Missing"), std::nullopt);
}

TEST_F(HttpClientTest, RedirectIsAnAnswerNotFollowed) {
    ScriptedAnswer redirect = answer_with("moved", 302);
    redirect.headers = {{"Location", kService + "/elsewhere"}};
    service_.answer("GET", "/old", redirect);
    // The target has an answer ready, so a client that followed the redirect would succeed with
    // "followed" instead of failing by accident.
    service_.answer("GET", "/elsewhere", answer_with("followed"));

    auto response = read_http_answer(client_, get("/old"), 64);

    ASSERT_TRUE(response.ok());
    EXPECT_EQ(response->status, 302);
    EXPECT_EQ(response->body, "moved");
    EXPECT_EQ(find_http_header(response->headers, "Location"), kService + "/elsewhere");
    // The single recorded request shows that the target was not fetched on the side either.
    EXPECT_EQ(service_.requests().size(), 1u);
}

TEST_F(HttpClientTest, RefusesBeforeSendingAnything) {
    // A plain http request would go to port 80, where the TLS service could not see it. This
    // listener stands there so that such an attempt leaves a trace.
    PlainListener plain;
    core::HttpRouting routing = service_.routing();
    // Sends port 80 of the same host to the listener, next to the routes the service already
    // needs.
    routing.connect_to.push_back("desktop.quorvane.com:80:127.0.0.1:" + std::to_string(plain.port()));
    test::ScopedTestRouting with_plain{routing};

    // Takes the request by value, so each row starts from a fresh valid one and breaks one thing.
    auto with = [](HttpRequest request, auto change) {
        change(request);
        return request;
    };
    const std::vector<std::pair<const char*, HttpRequest>> cases = {
        {"http URL", with(get("/x"), [](HttpRequest& r) { r.url = "http://desktop.quorvane.com/x"; })},
        {"upper-case http", with(get("/x"), [](HttpRequest& r) { r.url = "HTTP://desktop.quorvane.com/x"; })},
        {"no scheme", with(get("/x"), [](HttpRequest& r) { r.url = "desktop.quorvane.com/x"; })},
        {"space in URL", with(get("/x"), [](HttpRequest& r) { r.url = kService + "/a b"; })},
        {"unknown method", with(get("/x"), [](HttpRequest& r) { r.method = "PUT"; })},
        {"GET with a body", with(get("/x"), [](HttpRequest& r) { r.body = "b"; })},
        {"line break in a value", with(get("/x"),
                                       [](HttpRequest& r) {
                                           // Sent as it stands, the line break would end this
                                           // header and start a second one, X-B.
                                           r.headers = {{"X-A", "1\r\nX-B: 2"}};
                                       })},
        {"space in a name", with(get("/x"),
                                 [](HttpRequest& r) {
                                     r.headers = {{"X A", "1"}};
                                 })},
        {"own Content-Length", with(post("/x", "ab"),
                                    [](HttpRequest& r) {
                                        // The body has 2 bytes and the header claims 1. The client
                                        // counts the length itself, so a header of the caller's
                                        // own is refused.
                                        r.headers = {{"Content-Length", "1"}};
                                    })},
        {"zero timeout", with(get("/x"), [](HttpRequest& r) { r.timeout = 0ms; })},
    };
    for (const auto& [name, request] : cases) {
        SCOPED_TRACE(name);
        auto response = read_http_answer(client_, request, 64);
        ASSERT_FALSE(response.ok());
        EXPECT_EQ(response.error(), HttpReadFailure::Refused);
    }
    // The Refused result alone does not show that nothing was sent; the records on both ports do.
    EXPECT_TRUE(service_.requests().empty());
    EXPECT_FALSE(plain.was_contacted());
}

TEST(HttpClientSettings, RefusesUnusableSettings) {
    // To libcurl a timeout of 0 means no limit at all, so it is refused instead of passed on. The
    // user agent is held to the same rule on line breaks as other header values.
    for (const ClientSettings& settings : {ClientSettings{0ms, "ua"}, ClientSettings{1s, "ua\r\nX-Injected: 1"}}) {
        auto made = make_http_client(settings);
        ASSERT_FALSE(made.ok());
        EXPECT_EQ(made.error(), HttpFailure::Refused);
    }
}

TEST_F(HttpClientTest, RequestTimeoutReplacesTheClientTimeout) {
    ScriptedAnswer slow = answer_with("late");
    // One second lies between the two timeouts below, so the one in force decides the result.
    slow.delay = 1s;
    service_.answer("GET", "/slow", slow);
    struct Case {
        std::chrono::milliseconds client;
        std::chrono::milliseconds request;
        bool answered;
    };
    // The two rows swap the values. If the client's timeout still counted, the first would be
    // answered within 10 s and the second would fail at 300 ms, the reverse of what is expected.
    for (const Case& c : {Case{10s, 300ms, false}, Case{300ms, 10s, true}}) {
        SCOPED_TRACE("request timeout " + std::to_string(c.request.count()) + " ms");
        HttpRequest request = get("/slow");
        request.timeout = c.request;
        auto response = read_http_answer(new_client({c.client, "TavraTest/1.0"}), request, 64);
        if (c.answered) {
            ASSERT_TRUE(response.ok());
            EXPECT_EQ(response->body, "late");
        } else {
            ASSERT_FALSE(response.ok());
            EXPECT_EQ(response.error(), HttpReadFailure::NoAnswer);
        }
    }
}

// What the handlers saw, in order: "head 200" once, then the body pieces.
struct StreamLog {
    std::vector<std::string> events;
    std::string data;
    bool stop_on_head = false;
    // The default is out of reach, so the data handler does not stop the transfer unless a test
    // lowers it.
    std::size_t stop_after_bytes = SIZE_MAX;
    // Borrowed from the test, which must keep the flag alive while the stream runs; null means no
    // cancelling.
    std::atomic<bool>* cancel_flag_to_set = nullptr;

    // The handlers point back to this object, so it must stay in place and outlive the transfer.
    HttpStreamHandlers handlers() {
        HttpStreamHandlers handlers;
        handlers.on_head = [this](const HttpResponseHead& head) {
            events.push_back("head " + std::to_string(head.status));
            // Returning false ends the transfer with Stopped.
            return !stop_on_head;
        };
        handlers.on_data = [this](std::string_view piece) {
            // Leaves a mark in the events if data comes first, and comparing the events then
            // fails.
            if (events.empty()) {
                events.push_back("data before head");
            }
            data.append(piece);
            // The flag is raised here but the handler still asks for more, so the end that follows
            // comes from the flag and not from the handler.
            if (cancel_flag_to_set != nullptr) {
                cancel_flag_to_set->store(true);
            }
            // The check runs after the piece was added, so the piece that reaches the limit is
            // kept: with a limit of 2, "ab" is in the data when the transfer stops.
            return data.size() < stop_after_bytes;
        };
        return handlers;
    }
};

TEST_F(HttpClientTest, StreamTellsHowTheAnswerEnded) {
    struct Case {
        const char* name;
        ScriptedAnswer answer;
        std::optional<std::chrono::milliseconds> timeout;
        bool stop_on_head;
        std::size_t stop_after_bytes;
        HttpStreamOutcome expected;
        std::string expected_data;
    };
    ScriptedAnswer cut_in_chunk = chunked({{"abcd"}, {"efgh"}});
    // The cut counts body bytes across chunks: 4 from the first and 2 from the second, which
    // leaves "abcdef" delivered before the break.
    cut_in_chunk.cut_after = 6;
    ScriptedAnswer short_length = answer_with("0123456789");
    // The head promises 10 bytes and 4 arrive.
    short_length.cut_after = 4;
    ScriptedAnswer slow_head = answer_with("late");
    slow_head.delay = 2s;
    // The same timeout gives two outcomes: BrokenBody once the head has arrived, NoAnswer before
    // that. Data delivered before the end stays with the handler even when the outcome is a
    // failure. The 50 ms pauses keep the chunks apart, so the handler that stops at 2 bytes sees
    // "ab" by itself.
    const std::vector<Case> cases = {
        {"whole body", answer_with("hello"), {}, false, SIZE_MAX, HttpStreamOutcome::Ended, "hello"},
        {"chunks", chunked({{"ab"}, {"cd", 50ms}, {"ef"}}), {}, false, SIZE_MAX, HttpStreamOutcome::Ended, "abcdef"},
        {"cut inside a chunk", cut_in_chunk, {}, false, SIZE_MAX, HttpStreamOutcome::BrokenBody, "abcdef"},
        {"shorter than its length", short_length, {}, false, SIZE_MAX, HttpStreamOutcome::BrokenBody, "0123"},
        {"timeout after the head", chunked({{"ab"}, {"cd", 2s}}), 500ms, false, SIZE_MAX, HttpStreamOutcome::BrokenBody,
         "ab"},
        {"timeout before the head", slow_head, 300ms, false, SIZE_MAX, HttpStreamOutcome::NoAnswer, ""},
        {"head handler stops", answer_with("hello"), {}, true, SIZE_MAX, HttpStreamOutcome::Stopped, ""},
        {"data handler stops",
         chunked({{"ab"}, {"cd", 50ms}, {"ef", 50ms}}),
         {},
         false,
         2,
         HttpStreamOutcome::Stopped,
         "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The distance from the first element is the row's index, which gives each case a path of
        // its own. It works because c is a reference into the vector, not a copy.
        const std::string target = "/stream/" + std::to_string(&c - cases.data());
        service_.answer("GET", target, c.answer);
        HttpRequest request = get(target);
        request.timeout = c.timeout;
        StreamLog log;
        log.stop_on_head = c.stop_on_head;
        log.stop_after_bytes = c.stop_after_bytes;
        HttpStreamHandlers handlers = log.handlers();

        EXPECT_EQ(stream_http(client_, request, handlers), c.expected);
        EXPECT_EQ(log.data, c.expected_data);
        // With no answer the head handler must not have run. In the other cases it runs once,
        // including those where it stops the transfer itself.
        const std::vector<std::string> expected_events = c.expected == HttpStreamOutcome::NoAnswer
                                                             ? std::vector<std::string>{}
                                                             : std::vector<std::string>{"head 200"};
        EXPECT_EQ(log.events, expected_events);
    }
}

TEST(HttpClientNoAnswer, NothingListeningOrUntrustedCertificate) {
    TestHttpsService stranger(test::ServerCertificate::SelfSigned);
    // A copy of the working routing in which just the destination changes, so the closed port is
    // the one difference.
    core::HttpRouting nobody = stranger.routing();
    nobody.connect_to = {"desktop.quorvane.com:443:127.0.0.1:" + std::to_string(unused_port())};
    for (const auto& [name, routing] :
         {std::pair{"nothing listening", nobody}, std::pair{"self-signed certificate", stranger.routing()}}) {
        SCOPED_TRACE(name);
        // The routing is put in place before the client is made, in the same order as in the
        // fixture.
        test::ScopedTestRouting routed{routing};
        HttpClient client = new_client();
        StreamLog log;
        HttpStreamHandlers handlers = log.handlers();

        // Both entry points are tried on each route, and both must report a failed connection and
        // a failed certificate check in the same way, as no answer.
        EXPECT_EQ(stream_http(client, get("/any"), handlers), HttpStreamOutcome::NoAnswer);
        auto fetched = read_http_answer(client, get("/any"), 64);
        ASSERT_FALSE(fetched.ok());
        EXPECT_EQ(fetched.error(), HttpReadFailure::NoAnswer);
        EXPECT_TRUE(log.events.empty());
    }
    // The certificate is rejected during the handshake, before any HTTP is sent, so the service
    // has no request to record.
    EXPECT_TRUE(stranger.requests().empty());
}

TEST_F(HttpClientTest, CancelFlagEndsTheRequest) {
    // Long enough that only the cancel flag can end these within the test.
    ScriptedAnswer never_answers = answer_with("late");
    // The client's own timeout of 15 s would end these as well, but with another outcome, so
    // Cancelled shows that the flag did it.
    never_answers.delay = 30s;
    service_.answer("GET", "/waiting", never_answers);
    service_.answer("GET", "/streaming", chunked({{"first"}, {"second", 30s}}));

    {
        SCOPED_TRACE("set before the start: nothing is sent");
        std::atomic<bool> cancel{true};
        HttpRequest request = get("/waiting");
        // The request holds just a pointer, so the flag must outlive the call.
        request.cancel = &cancel;
        auto response = read_http_answer(client_, request, 64);
        ASSERT_FALSE(response.ok());
        EXPECT_EQ(response.error(), HttpReadFailure::Cancelled);
        // This block has to stay first: the record covers the whole test, and the later blocks do
        // send requests.
        EXPECT_TRUE(service_.requests().empty());
    }
    {
        SCOPED_TRACE("set while waiting for the head");
        std::atomic<bool> cancel{false};
        HttpRequest request = get("/waiting");
        request.cancel = &cancel;
        // The pause gives the request time to reach the service, so that the flag is raised while
        // the client waits and not before it starts.
        std::thread canceller([&] {
            std::this_thread::sleep_for(200ms);
            cancel = true;
        });
        StreamLog log;
        HttpStreamHandlers handlers = log.handlers();
        EXPECT_EQ(stream_http(client_, request, handlers), HttpStreamOutcome::Cancelled);
        // A std::thread destroyed before it is joined ends the program. The check above is an
        // EXPECT, which does not return early and skip the join.
        canceller.join();
        EXPECT_TRUE(log.events.empty());
    }
    {
        SCOPED_TRACE("set after the first piece");
        std::atomic<bool> cancel{false};
        HttpRequest request = get("/streaming");
        request.cancel = &cancel;
        StreamLog log;
        log.cancel_flag_to_set = &cancel;
        HttpStreamHandlers handlers = log.handlers();
        EXPECT_EQ(stream_http(client_, request, handlers), HttpStreamOutcome::Cancelled);
        // The second piece is 30 s away, so the data must end with the first.
        EXPECT_EQ(log.data, "first");
    }
}

TEST_F(HttpClientTest, HandlerExceptionEndsTheTransferAndComesBack) {
    service_.answer("GET", "/stream", chunked({{"ab"}, {"cd", 30s}}));
    HttpStreamHandlers handlers;
    // The exception starts inside a callback run by libcurl, a C library, and must still reach the
    // caller of stream_http with its type unchanged. The head handler is left empty.
    handlers.on_data = [](std::string_view) -> bool { throw std::runtime_error("reader failed"); };

    EXPECT_THROW(static_cast<void>(stream_http(client_, get("/stream"), handlers)), std::runtime_error);

    // The client is still usable afterwards.
    service_.answer("GET", "/after", answer_with("fine"));
    // The aborted transfer must leave nothing behind that spoils the next request on the same
    // client.
    auto response = read_http_answer(client_, get("/after"), 64);
    ASSERT_TRUE(response.ok());
    EXPECT_EQ(response->body, "fine");
}

TEST_F(HttpClientTest, ClientCopiesServeThreadsAtOnce) {
    constexpr int threads = 8;
    constexpr int per_thread = 10;
    for (int n = 0; n < threads * per_thread; ++n) {
        // Each number has its own path and text, so an answer that reached the wrong thread would
        // not match.
        service_.answer("GET", "/item?n=" + std::to_string(n), answer_with("item " + std::to_string(n)));
    }
    std::atomic<int> correct{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // The copy is made in the capture, on the main thread, so the workers do not touch client_
        // themselves. The index t is captured by value because the loop goes on changing it.
        workers.emplace_back([&, t, copy = client_] {
            for (int i = 0; i < per_thread; ++i) {
                // Gives each request a number of its own from 0 to 79: thread 3 at step 4 asks for
                // 34.
                const int n = t * per_thread + i;
                auto response = read_http_answer(copy, get("/item?n=" + std::to_string(n)), 64);
                // Workers just count their successes, and the main thread checks the total once
                // they have all been joined.
                if (response.ok() && response->status == 200 && response->body == "item " + std::to_string(n)) {
                    ++correct;
                }
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(correct.load(), threads * per_thread);
    // The equal count shows that no request was lost or sent a second time.
    EXPECT_EQ(service_.requests().size(), static_cast<std::size_t>(threads * per_thread));
}

// A service may drop a kept-alive connection just as a request arrives on it; libcurl would then send
// the request again on a new one. GETs may go through that, POSTs never: each has a connection of its
// own, and a dropped one is a failure of that one request.
TEST_F(HttpClientTest, APostIsSentOnceOnAConnectionOfItsOwn) {
    ScriptedAnswer dropped;
    dropped.drop_connection = true;
    service_.answer("GET", "/page", answer_with("page"));
    // The first POST is dropped and the next is answered. If the client sent the first again by
    // itself, that would use up the good answer and "one" would seem to succeed.
    service_.answer_in_turn("POST", "/send", {dropped, answer_with("sent")});

    // Two GETs leave an open, already used connection behind, the kind that a POST must not pick
    // up.
    ASSERT_TRUE(read_http_answer(client_, get("/page"), 64).ok());
    ASSERT_TRUE(read_http_answer(client_, get("/page"), 64).ok());
    const auto failed = read_http_answer(client_, post("/send", "one"), 64);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), HttpReadFailure::NoAnswer);
    const auto sent = read_http_answer(client_, post("/send", "two"), 64);
    ASSERT_TRUE(sent.ok());
    EXPECT_EQ(sent->body, "sent");

    const auto requests = service_.requests();
    ASSERT_EQ(requests.size(), 4U) << "nothing sent twice";
    // The count is of earlier requests on the same connection: 0 for the first GET, and 1 for the
    // second, which reused it.
    EXPECT_EQ(requests[0].earlier_on_connection, 0U);
    EXPECT_EQ(requests[1].earlier_on_connection, 1U) << "GETs keep sharing a connection";
    // Entries 2 and 3 are the two POSTs. The first ignored the GETs' idle connection, and the
    // second also opened a new one after the drop.
    for (std::size_t n : {2U, 3U}) {
        EXPECT_EQ(requests[n].method, "POST");
        EXPECT_EQ(requests[n].earlier_on_connection, 0U);
    }
}

}  // namespace
}  // namespace tavra::core
