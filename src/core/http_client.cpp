#include "core/http_client.hpp"

#include <curl/curl.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <mutex>
#include <utility>

#include "core/http_routing.hpp"
#include "core/wipe.hpp"
#include "core/wiping_allocation.hpp"

namespace tavra::core {
namespace {

// Idle lanes kept per client; more concurrent requests than this still run, their lanes are
// just not kept afterwards.
constexpr std::size_t kMaxIdleLanes = 8;
// How long the transfer loop waits for the socket before looking at the cancel flag again.
constexpr int kCancelPollMs = 100;

struct EasyDeleter {
    void operator()(CURL* handle) const noexcept { curl_easy_cleanup(handle); }
};
struct MultiDeleter {
    void operator()(CURLM* handle) const noexcept { curl_multi_cleanup(handle); }
};
struct ShareDeleter {
    void operator()(CURLSH* handle) const noexcept { curl_share_cleanup(handle); }
};
// Header lines may carry an Authorization value: wipe libcurl's copies before freeing them.
struct SlistDeleter {
    void operator()(curl_slist* list) const noexcept {
        for (curl_slist* node = list; node != nullptr; node = node->next) {
            sodium_memzero(node->data, std::strlen(node->data));
        }
        curl_slist_free_all(list);
    }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
using ShareHandle = std::unique_ptr<CURLSH, ShareDeleter>;
using StringList = std::unique_ptr<curl_slist, SlistDeleter>;

[[nodiscard]] bool append_line(StringList& list, std::string_view first, std::string_view second = {}) {
    std::string line;
    line.reserve(first.size() + second.size());
    line.append(first).append(second);
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    wipe(line);
    if (grown == nullptr) {
        return false;
    }
    static_cast<void>(list.release());
    list.reset(grown);
    return true;
}

// The programs install the wiping allocation first thing; one that did not gets it for libcurl here.
bool curl_ready() { return install_wiping_allocation().curl; }

// One mutex per kind of shared data, as libcurl asks.
struct ShareLocks {
    std::array<std::mutex, CURL_LOCK_DATA_LAST> by_kind;
};

void lock_share(CURL*, curl_lock_data kind, curl_lock_access, void* user) noexcept {
    auto& locks = static_cast<ShareLocks*>(user)->by_kind;
    if (static_cast<std::size_t>(kind) < locks.size()) {
        locks[static_cast<std::size_t>(kind)].lock();
    }
}

void unlock_share(CURL*, curl_lock_data kind, void* user) noexcept {
    auto& locks = static_cast<ShareLocks*>(user)->by_kind;
    if (static_cast<std::size_t>(kind) < locks.size()) {
        locks[static_cast<std::size_t>(kind)].unlock();
    }
}

// An easy handle and the multi handle it runs in. The multi handle owns the live connections, so a
// lane taken again reuses them. libcurl does not support one connection cache shared between
// threads, so connections stay per lane and only DNS and TLS sessions go through the share.
struct Lane {
    MultiHandle multi;
    EasyHandle easy;
};

bool ascii_iequal(std::string_view a, std::string_view b) noexcept {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

bool is_token_char(char c) noexcept {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool has_control_char(std::string_view text) noexcept {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t') || byte == 0x7f;
    });
}

// Headers libcurl derives from the request itself; a caller's own copy would contradict them.
bool is_managed_header(std::string_view name) noexcept {
    for (std::string_view managed : {"Host", "Content-Length", "Transfer-Encoding", "Expect", "User-Agent"}) {
        if (ascii_iequal(name, managed)) {
            return true;
        }
    }
    return false;
}

bool is_sendable(const HttpHeader& header) noexcept {
    return !header.name.empty() && std::all_of(header.name.begin(), header.name.end(), is_token_char) &&
           !has_control_char(header.value) && !is_managed_header(header.name);
}

bool is_https_url(std::string_view url) noexcept {
    constexpr std::string_view scheme = "https://";
    return url.size() > scheme.size() && ascii_iequal(url.substr(0, scheme.size()), scheme) &&
           std::none_of(url.begin(), url.end(), [](char c) {
               const auto byte = static_cast<unsigned char>(c);
               return byte <= 0x20 || byte == 0x7f;
           });
}

std::string_view trim(std::string_view text) noexcept {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// "HTTP/1.1 200 OK" and "HTTP/2 200" alike; 0 when the line has no three-digit code.
long parse_status(std::string_view line) noexcept {
    const auto space = line.find(' ');
    if (space == std::string_view::npos || line.size() < space + 4) {
        return 0;
    }
    long status = 0;
    for (std::size_t i = space + 1; i < space + 4; ++i) {
        if (line[i] < '0' || line[i] > '9') {
            return 0;
        }
        status = status * 10 + (line[i] - '0');
    }
    return status;
}

// How a transfer ended, before it is told as a stream outcome or a fetch failure.
enum class Ending { Refused, NoAnswer, HeadTooLarge, BrokenBody, Ended, Stopped, Cancelled };

enum class StopCause { None, Handler, HeadTooLarge, Cancelled, Exception };

struct Transfer {
    HttpStreamHandlers& handlers;
    const std::atomic<bool>* cancel;
    HttpResponseHead head;
    std::size_t head_bytes = 0;
    bool head_done = false;
    StopCause stop = StopCause::None;
    std::exception_ptr error;

    bool cancel_requested() const noexcept { return cancel != nullptr && cancel->load(std::memory_order_relaxed); }
};

// The head is handed on only once its blank line arrives, and only for a final (non-1xx) answer.
bool take_header_line(Transfer& transfer, std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    HttpResponseHead& head = transfer.head;
    if (line.substr(0, 5) == "HTTP/") {
        head.status = parse_status(line);
        head.headers.clear();
        return true;
    }
    if (line.empty()) {
        if (head.status < 200) {
            head = {};
            return true;
        }
        transfer.head_done = true;
        if (transfer.handlers.on_head && !transfer.handlers.on_head(head)) {
            transfer.stop = StopCause::Handler;
            return false;
        }
        return true;
    }
    if (line.front() == ' ' || line.front() == '\t') {
        // An obsolete folded line continues the previous header's value.
        if (!head.headers.empty()) {
            head.headers.back().value.append(" ").append(trim(line));
        }
        return true;
    }
    const auto colon = line.find(':');
    if (colon != std::string_view::npos) {
        head.headers.push_back({std::string(line.substr(0, colon)), std::string(trim(line.substr(colon + 1)))});
    }
    return true;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) noexcept {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    if (transfer.head_done) {
        return length;  // trailers after a chunked body: not part of the answer head
    }
    transfer.head_bytes += length;
    if (transfer.head_bytes > kMaxHttpHeadBytes) {
        transfer.stop = StopCause::HeadTooLarge;
        return 0;
    }
    try {
        return take_header_line(transfer, std::string_view(data, length)) ? length : 0;
    } catch (...) {
        transfer.error = std::current_exception();
        transfer.stop = StopCause::Exception;
        return 0;
    }
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) noexcept {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    if (length == 0) {
        return 0;
    }
    if (!transfer.head_done) {
        return 0;  // a body without a final head is no answer at all
    }
    try {
        if (transfer.handlers.on_data && !transfer.handlers.on_data(std::string_view(data, length))) {
            transfer.stop = StopCause::Handler;
            return 0;
        }
        return length;
    } catch (...) {
        transfer.error = std::current_exception();
        transfer.stop = StopCause::Exception;
        return 0;
    }
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
    auto& transfer = *static_cast<Transfer*>(user);
    if (transfer.cancel_requested()) {
        transfer.stop = StopCause::Cancelled;
        return 1;
    }
    return 0;
}

bool is_refusal(CURLcode code) noexcept {
    switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
        case CURLE_NOT_BUILT_IN:
        case CURLE_BAD_FUNCTION_ARGUMENT:
        case CURLE_UNKNOWN_OPTION: return true;
        default: return false;
    }
}

// Everything one request needs to stay alive while libcurl holds pointers into it.
struct RequestLists {
    StringList headers;
    StringList connect_to;
};

}  // namespace

struct HttpClientState {
    ClientSettings settings;
    ShareLocks locks;  // declared before the share: it must outlive it
    ShareHandle share;
    std::mutex idle_mutex;
    std::vector<std::unique_ptr<Lane>> idle;  // destroyed first: its handles use the share
};

namespace {

std::unique_ptr<Lane> take_lane(HttpClientState& state) {
    {
        std::lock_guard lock(state.idle_mutex);
        if (!state.idle.empty()) {
            std::unique_ptr<Lane> lane = std::move(state.idle.back());
            state.idle.pop_back();
            return lane;
        }
    }
    auto lane = std::make_unique<Lane>();
    lane->multi.reset(curl_multi_init());
    lane->easy.reset(curl_easy_init());
    if (!lane->multi || !lane->easy ||
        curl_easy_setopt(lane->easy.get(), CURLOPT_SHARE, state.share.get()) != CURLE_OK) {
        return nullptr;
    }
    return lane;
}

// Clears every pointer the handle holds into the finished request, then offers it back to the pool.
class LaneLease {
public:
    LaneLease(HttpClientState& state, std::unique_ptr<Lane> lane) : state_(state), lane_(std::move(lane)) {}
    LaneLease(const LaneLease&) = delete;
    LaneLease& operator=(const LaneLease&) = delete;
    ~LaneLease() {
        if (!lane_) {
            return;
        }
        curl_easy_reset(lane_->easy.get());
        std::unique_ptr<Lane> surplus;
        std::lock_guard lock(state_.idle_mutex);
        if (state_.idle.size() < kMaxIdleLanes) {
            state_.idle.push_back(std::move(lane_));
        } else {
            surplus = std::move(lane_);
        }
    }
    Lane& operator*() const noexcept { return *lane_; }

private:
    HttpClientState& state_;
    std::unique_ptr<Lane> lane_;
};

[[nodiscard]] bool build_header_list(const HttpRequest& request, StringList& list) {
    bool has_accept = false;
    bool has_content_type = false;
    for (const HttpHeader& header : request.headers) {
        has_accept = has_accept || ascii_iequal(header.name, "Accept");
        has_content_type = has_content_type || ascii_iequal(header.name, "Content-Type");
        // libcurl drops a header given as "Name:" and sends "Name;" as an empty one.
        const bool ok = header.value.empty() ? append_line(list, header.name, ";")
                                             : append_line(list, header.name + ": ", header.value);
        if (!ok) {
            return false;
        }
    }
    // libcurl would add "Accept: */*", a form Content-Type for POST bodies, and Expect for large ones.
    if (!has_accept && !append_line(list, "Accept:")) {
        return false;
    }
    if (request.method == "POST" && !has_content_type && !append_line(list, "Content-Type:")) {
        return false;
    }
    return append_line(list, "Expect:");
}

[[nodiscard]] bool apply_routing(CURL* easy, const HttpRouting& routing, StringList& connect_to) {
    for (const std::string& entry : routing.connect_to) {
        if (!append_line(connect_to, entry)) {
            return false;
        }
    }
    bool ok = curl_easy_setopt(easy, CURLOPT_CONNECT_TO, connect_to.get()) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_PROXY, "") == CURLE_OK;
    if (ok && !routing.ca_file.empty()) {
        // Only the given CA: the built-in CA directory would otherwise still be trusted too.
        ok = curl_easy_setopt(easy, CURLOPT_CAINFO, routing.ca_file.c_str()) == CURLE_OK &&
             curl_easy_setopt(easy, CURLOPT_CAPATH, static_cast<char*>(nullptr)) == CURLE_OK;
    }
    return ok;
}

[[nodiscard]] bool configure(CURL* easy, const HttpClientState& state, const HttpRequest& request,
                             std::chrono::milliseconds timeout, Transfer& transfer, RequestLists& lists,
                             const std::optional<HttpRouting>& routing) {
    if (!build_header_list(request, lists.headers)) {
        return false;
    }
    bool ok = curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str()) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2)) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count())) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_HTTPHEADER, lists.headers.get()) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, on_progress) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
    if (ok && !state.settings.user_agent.empty()) {
        ok = curl_easy_setopt(easy, CURLOPT_USERAGENT, state.settings.user_agent.c_str()) == CURLE_OK;
    }
    if (ok && request.method == "POST") {
        // libcurl sends a request again by itself when a reused connection dies before any answer
        // byte, or when an HTTP/2 stream is refused, and a POST may already have reached the
        // service. On a new connection that nothing uses afterwards, over HTTP/1.1, neither can
        // happen: a dropped POST is a failure of that one request.
        // libcurl reads the caller's body in place: no copy of a token-bearing body is left behind.
        ok = curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L) == CURLE_OK &&
             curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L) == CURLE_OK &&
             curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)) == CURLE_OK &&
             curl_easy_setopt(easy, CURLOPT_POST, 1L) == CURLE_OK &&
             curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size())) ==
                 CURLE_OK &&
             curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data()) == CURLE_OK;
    } else if (ok) {
        ok = curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L) == CURLE_OK;
    }
    if (ok && routing) {
        ok = apply_routing(easy, *routing, lists.connect_to);
    }
    return ok;
}

[[nodiscard]] bool is_acceptable(const HttpRequest& request, std::chrono::milliseconds timeout) {
    const bool method_ok = request.method == "POST" || (request.method == "GET" && request.body.empty());
    return method_ok && timeout.count() > 0 && is_https_url(request.url) &&
           std::all_of(request.headers.begin(), request.headers.end(), is_sendable);
}

Ending run_transfer(const HttpClient& client, const HttpRequest& request, HttpStreamHandlers& handlers) {
    if (!client.state) {
        return Ending::Refused;
    }
    HttpClientState& state = *client.state;
    const std::chrono::milliseconds timeout = request.timeout.value_or(state.settings.timeout);
    if (!is_acceptable(request, timeout)) {
        return Ending::Refused;
    }
    Transfer transfer{handlers, request.cancel, {}, 0, false, StopCause::None, nullptr};
    if (transfer.cancel_requested()) {
        return Ending::Cancelled;
    }
    std::unique_ptr<Lane> taken = take_lane(state);
    if (!taken) {
        return Ending::Refused;
    }
    LaneLease lane(state, std::move(taken));
    CURL* easy = (*lane).easy.get();
    CURLM* multi = (*lane).multi.get();

    RequestLists lists;
    if (!configure(easy, state, request, timeout, transfer, lists, current_http_routing()) ||
        curl_multi_add_handle(multi, easy) != CURLM_OK) {
        return Ending::Refused;
    }

    // The multi loop, rather than curl_easy_perform, bounds how long a set cancel flag goes
    // unnoticed while no byte arrives: easy_perform may sleep a full second between progress calls.
    bool loop_failed = false;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            loop_failed = true;
            break;
        }
        if (running == 0) {
            break;
        }
        if (transfer.cancel_requested()) {
            transfer.stop = StopCause::Cancelled;
            break;
        }
        if (curl_multi_poll(multi, nullptr, 0, kCancelPollMs, nullptr) != CURLM_OK) {
            loop_failed = true;
            break;
        }
    }
    std::optional<CURLcode> code;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
            code = message->data.result;
        }
    }
    static_cast<void>(curl_multi_remove_handle(multi, easy));

    switch (transfer.stop) {
        case StopCause::Exception: std::rethrow_exception(transfer.error);
        case StopCause::Handler: return Ending::Stopped;
        case StopCause::HeadTooLarge: return Ending::HeadTooLarge;
        case StopCause::Cancelled: return Ending::Cancelled;
        case StopCause::None: break;
    }
    if (!loop_failed && code == CURLE_OK) {
        return transfer.head_done ? Ending::Ended : Ending::NoAnswer;
    }
    if (code && is_refusal(*code)) {
        return Ending::Refused;
    }
    return transfer.head_done ? Ending::BrokenBody : Ending::NoAnswer;
}

std::optional<std::size_t> declared_length(const HttpResponseHead& head) {
    const auto text = find_http_header(head.headers, "Content-Length");
    if (!text || text->empty() || text->size() > 19) {
        return std::nullopt;
    }
    std::size_t length = 0;
    for (char c : *text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        length = length * 10 + static_cast<std::size_t>(c - '0');
    }
    return length;
}

// Grows the body by hand so that no reallocation leaves an unwiped copy of it on the heap.
void append_wiping(std::string& body, std::string_view piece, std::size_t limit) {
    const std::size_t needed = body.size() + piece.size();
    if (needed > body.capacity()) {
        std::string grown;
        grown.reserve(std::min(std::max(needed, body.capacity() * 2), limit));
        grown.append(body);
        wipe(body);
        body.swap(grown);
    }
    body.append(piece);
}

}  // namespace

Result<HttpClient, HttpFailure> make_http_client(const ClientSettings& settings) {
    const bool agent_ok = std::none_of(settings.user_agent.begin(), settings.user_agent.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
    if (!curl_ready() || settings.timeout.count() <= 0 || !agent_ok) {
        return HttpFailure::Refused;
    }
    auto state = std::make_shared<HttpClientState>();
    state->settings = settings;
    state->share.reset(curl_share_init());
    CURLSH* share = state->share.get();
    if (share == nullptr || curl_share_setopt(share, CURLSHOPT_LOCKFUNC, lock_share) != CURLSHE_OK ||
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, unlock_share) != CURLSHE_OK ||
        curl_share_setopt(share, CURLSHOPT_USERDATA, &state->locks) != CURLSHE_OK ||
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) != CURLSHE_OK ||
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) != CURLSHE_OK) {
        return HttpFailure::Refused;
    }
    return HttpClient{std::move(state)};
}

HttpStreamOutcome stream_http(const HttpClient& client, const HttpRequest& request, HttpStreamHandlers& handlers) {
    switch (run_transfer(client, request, handlers)) {
        case Ending::Refused: return HttpStreamOutcome::Refused;
        case Ending::NoAnswer:
        case Ending::HeadTooLarge: return HttpStreamOutcome::NoAnswer;
        case Ending::BrokenBody: return HttpStreamOutcome::BrokenBody;
        case Ending::Ended: return HttpStreamOutcome::Ended;
        case Ending::Stopped: return HttpStreamOutcome::Stopped;
        case Ending::Cancelled: return HttpStreamOutcome::Cancelled;
    }
    return HttpStreamOutcome::BrokenBody;
}

Result<HttpResponse, HttpReadFailure> read_http_answer(const HttpClient& client, const HttpRequest& request,
                                                       std::size_t body_limit, bool (*reads_body)(long status)) {
    HttpResponse response;
    bool too_large = false;
    bool body_wanted = false;
    WipeOnExit guard{response.body};

    HttpStreamHandlers handlers;
    handlers.on_head = [&](const HttpResponseHead& head) {
        response.status = head.status;
        response.headers = head.headers;
        body_wanted = reads_body(head.status);
        if (!body_wanted) {
            return false;
        }
        const std::optional<std::size_t> length = declared_length(head);
        if (length && *length > body_limit) {
            too_large = true;
            return false;
        }
        if (length) {
            response.body.reserve(*length);
        }
        return true;
    };
    handlers.on_data = [&](std::string_view piece) {
        if (piece.size() > body_limit - response.body.size()) {
            too_large = true;
            return false;
        }
        append_wiping(response.body, piece, body_limit);
        return true;
    };

    switch (run_transfer(client, request, handlers)) {
        case Ending::Ended: guard.keep(); return Result<HttpResponse, HttpReadFailure>(std::move(response));
        case Ending::Stopped:
            if (too_large) return HttpReadFailure::BodyTooLarge;
            if (body_wanted) return HttpReadFailure::BrokenBody;
            // An answer whose body is not wanted: its head is the whole answer.
            return Result<HttpResponse, HttpReadFailure>(std::move(response));
        case Ending::HeadTooLarge: return HttpReadFailure::HeadTooLarge;
        case Ending::Refused: return HttpReadFailure::Refused;
        case Ending::NoAnswer: return HttpReadFailure::NoAnswer;
        case Ending::BrokenBody: return HttpReadFailure::BrokenBody;
        case Ending::Cancelled: return HttpReadFailure::Cancelled;
    }
    return HttpReadFailure::BrokenBody;
}

std::optional<std::string_view> find_http_header(const std::vector<HttpHeader>& headers, std::string_view name) {
    for (const HttpHeader& header : headers) {
        if (ascii_iequal(header.name, name)) {
            return std::string_view(header.value);
        }
    }
    return std::nullopt;
}

}  // namespace tavra::core
