/*
 * Runs an HTTPS server on a loopback port that plays the authorization service for the command
 * tests. A start request creates an Attempt, which is redeemed once, by approval or by code, for
 * an access and a refresh token; each refresh then trades the refresh token for a new pair.
 * Impl::handle records every POST, keeps it waiting while its path is held, and answers from a
 * queued reply or from the protocol. Server threads and test threads share this state under one
 * mutex, and one condition variable announces arrivals, releases and shutdown.
 */
#include "commands/authorization_service.hpp"

#include <httplib.h>
#include <sodium.h>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>
#include <variant>

namespace tavra::test {
namespace {

using Json = nlohmann::ordered_json;

const std::string cert_dir = TAVRA_TEST_CERT_DIR;

bool ascii_iequal(std::string_view a, std::string_view b) {
    // The casts matter: std::tolower is undefined for negative values, which a plain char may
    // hold.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string base64url(const std::uint8_t* bytes, std::size_t size) {
    // The encoded length counts a terminating zero: 32 bytes give 43 characters and the zero, 44
    // in all.
    std::string text(sodium_base64_encoded_len(size, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes, size, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    text.resize(text.size() - 1);  // the terminating zero
    return text;
}

// Decoded bytes never outnumber the characters, so a buffer of the text's size is enough. No
// characters are skipped and no end pointer is taken, so the text has to be valid as a whole.
std::optional<std::vector<std::uint8_t>> from_base64url(const std::string& text) {
    std::vector<std::uint8_t> bytes(text.size());
    std::size_t length = 0;
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0) {
        return std::nullopt;
    }
    bytes.resize(length);
    return bytes;
}

// 32 random bytes are 256 bits, which at 6 bits a character take 43 characters without padding.
std::string random43() {
    std::array<std::uint8_t, 32> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    return base64url(bytes.data(), bytes.size());
}

// Hashes the characters as they stand, without decoding them first.
std::array<std::uint8_t, 32> sha256_of(const std::string& text) {
    std::array<std::uint8_t, 32> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return digest;
}

bool verifies(const std::string& signature_text, const std::uint8_t* message, std::size_t size, const PublicKey& key) {
    const auto signature = from_base64url(signature_text);
    // The length is checked first because the verification reads crypto_sign_BYTES bytes whatever
    // the vector holds.
    return signature && signature->size() == crypto_sign_BYTES &&
           crypto_sign_verify_detached(signature->data(), message, size, key.data()) == 0;
}

// The body's keys in the order written, all strings but the named booleans.
std::optional<Json> read_body(const std::string& body, const std::vector<std::string>& keys) {
    // With exceptions off, a body that is not JSON comes back as discarded instead of throwing.
    Json json = Json::parse(body, nullptr, false);
    if (json.is_discarded() || !json.is_object() || json.size() != keys.size()) return std::nullopt;
    std::size_t index = 0;
    // ordered_json keeps the order of the text, so position decides as well as name. The size
    // check above keeps index within keys. Callers can then read the other fields as strings
    // without a type check.
    for (const auto& [key, value] : json.items()) {
        if (key != keys[index++]) return std::nullopt;
        if (!value.is_string() && !(key == "supportsApprovalPolling" && value.is_boolean())) return std::nullopt;
    }
    return json;
}

ServiceReply refused() { return ServiceReply{400, R"({"error":"invalid_request"})"}; }

// One sign-in from start to redemption. redeemed is never cleared, so an attempt yields tokens
// once. server_challenge is kept as base64url text and decoded when a signature over it is
// checked.
struct Attempt {
    std::string state;
    std::string code_challenge;
    PublicKey device_key{};
    std::string server_challenge;
    std::string code;
    bool approved = false;
    bool redeemed = false;
};

// A change to the answer of one request. answer_next fills replace, rewrite_next fills rewrite,
// and a Bend with neither leaves the protocol's answer as it is.
struct Bend {
    std::optional<ServiceReply> replace;
    std::function<ServiceReply(ServiceReply)> rewrite;
};

}  // namespace

// Returns the first match. A missing header and an empty one both give an empty string; has_header
// tells them apart.
std::string ServiceRequest::header(std::string_view name) const {
    for (const core::HttpHeader& h : headers) {
        if (ascii_iequal(h.name, name)) return h.value;
    }
    return {};
}

bool ServiceRequest::has_header(std::string_view name) const {
    return std::any_of(headers.begin(), headers.end(), [&](const core::HttpHeader& h) { return ascii_iequal(h.name, name); });
}

struct AuthorizationService::Impl {
    Impl()
        : server((cert_dir + "/server.pem").c_str(), (cert_dir + "/server.key").c_str()) {}

    httplib::SSLServer server;
    std::thread thread;
    int port = 0;

    // Guards the members declared after it. Mutable, like the condition variable, so that const
    // readers can lock and wait.
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    bool stopping = false;
    std::vector<ServiceRequest> recorded;
    std::set<std::string> held;
    // Changes waiting for each path, used up in the order they were queued.
    std::map<std::string, std::deque<Bend>> bends;

    std::map<std::string, Attempt> attempts;  // by request id
    std::string latest;
    std::map<std::string, PublicKey> connections;  // current refresh token -> device key
    std::string latest_refresh_token;
    std::vector<std::string> scopes{"desktop:bootstrap", "desktop:chat:write"};
    // Authorization codes, access tokens and refresh tokens handed out by this service, in order
    // of creation.
    std::vector<std::string> issued;

    // Issues a new token pair and ties the refresh token to the device key that later refreshes
    // must be signed with. Expects the mutex to be held, as do the protocol steps below.
    ServiceReply grant(const PublicKey& device_key) {
        const std::string access = "vorn_at2_" + random43();
        const std::string refresh = "vorn_rt2_" + random43();
        issued.push_back(access);
        issued.push_back(refresh);
        connections[refresh] = device_key;
        latest_refresh_token = refresh;
        Json answer;
        answer["tokenType"] = "Bearer";
        answer["accessToken"] = access;
        answer["refreshToken"] = refresh;
        answer["scopes"] = scopes;
        return ServiceReply{200, answer.dump()};
    }

    ServiceReply start(const std::string& body) {
        const auto json = read_body(body, {"protocol", "deviceName", "platform", "clientVersion",
                                           "supportsApprovalPolling", "codeChallenge", "state", "devicePublicKey"});
        // The client's fixed values have to match exactly. The client version is also spelled out
        // in refresh, so the two must change together.
        if (!json || (*json)["protocol"] != "vorn-desktop-v2" || (*json)["deviceName"] != "Vorn Desktop" ||
            (*json)["platform"] != "windows" || (*json)["clientVersion"] != "2.4.19" ||
            (*json)["supportsApprovalPolling"] != true) {
            return refused();
        }
        const auto key = from_base64url((*json)["devicePublicKey"].get<std::string>());
        const std::string state = (*json)["state"].get<std::string>();
        const std::string challenge = (*json)["codeChallenge"].get<std::string>();
        // 43 characters is the length of 32 bytes in base64url without padding.
        if (!key || key->size() != 32 || state.size() != 43 || challenge.size() != 43) return refused();

        // The device key starts empty and is copied in on the next line, since it was decoded into
        // a vector and is stored as an array.
        Attempt attempt{state, challenge, {}, random43(), "vorn_ac2_" + random43()};
        std::copy(key->begin(), key->end(), attempt.device_key.begin());
        const std::string request_id = "vorn_rq2_" + random43();
        issued.push_back(attempt.code);
        Json answer;
        answer["requestId"] = request_id;
        answer["approvalPath"] = "/autorizar-vorn?request=" + request_id + "&state=" + state + "&delivery=poll";
        answer["serverChallenge"] = attempt.server_challenge;
        answer["expiresAt"] = "2031-05-04T10:00:00Z";
        // Moved only now, after the answer has taken its server challenge.
        attempts[request_id] = std::move(attempt);
        latest = request_id;
        return ServiceReply{200, answer.dump()};
    }

    // The checks both completions make; the attempt, or the refusal to answer.
    std::variant<Attempt*, ServiceReply> proven_attempt(const Json& json) {
        // The order of the checks decides which error a client sees: unknown request 404, already
        // redeemed 410, wrong state or verifier 400, bad signature 401. The pointer returned leads
        // into the attempts map, whose elements stay in place when others are added.
        const auto found = attempts.find(json["requestId"].get<std::string>());
        if (found == attempts.end()) return ServiceReply{404, R"({"error":"unknown_request"})"};
        Attempt& attempt = found->second;
        if (attempt.redeemed) return ServiceReply{410, R"({"error":"already_redeemed"})"};
        if (json["state"].get<std::string>() != attempt.state) return refused();
        // The code challenge sent at the start must be the base64url of the SHA-256 of the
        // verifier revealed now, which proves that both requests come from the same client.
        const std::array<std::uint8_t, 32> digest = sha256_of(json["codeVerifier"].get<std::string>());
        if (base64url(digest.data(), digest.size()) != attempt.code_challenge) return refused();
        // Always decodes, because random43 made the text. The signature covers the 32 raw bytes,
        // not their base64url form.
        const auto challenge = from_base64url(attempt.server_challenge);
        if (!verifies(json["challengeSignature"].get<std::string>(), challenge->data(), challenge->size(), attempt.device_key)) {
            return ServiceReply{401, R"({"error":"bad_signature"})"};
        }
        return &attempt;
    }

    ServiceReply complete_approved(const std::string& body) {
        const auto json = read_body(body, {"requestId", "state", "codeVerifier", "challengeSignature"});
        if (!json) return refused();
        auto proven = proven_attempt(*json);
        if (auto* reply = std::get_if<ServiceReply>(&proven)) return *reply;
        Attempt& attempt = *std::get<Attempt*>(proven);
        // 202 with no body means not approved yet. The attempt is left as it was, so the client
        // can send the same request again.
        if (!attempt.approved) return ServiceReply{202, ""};
        attempt.redeemed = true;
        return grant(attempt.device_key);
    }

    // The authorization code takes the place of the approval here; the approved flag plays no
    // part.
    ServiceReply complete(const std::string& body) {
        const auto json =
            read_body(body, {"requestId", "authorizationCode", "state", "codeVerifier", "challengeSignature"});
        if (!json) return refused();
        auto proven = proven_attempt(*json);
        if (auto* reply = std::get_if<ServiceReply>(&proven)) return *reply;
        Attempt& attempt = *std::get<Attempt*>(proven);
        if ((*json)["authorizationCode"].get<std::string>() != attempt.code) return refused();
        attempt.redeemed = true;
        return grant(attempt.device_key);
    }

    ServiceReply refresh(const std::string& body) {
        const auto json = read_body(body, {"refreshToken", "refreshSignature", "clientVersion"});
        if (!json || (*json)["clientVersion"] != "2.4.19") return refused();
        const std::string token = (*json)["refreshToken"].get<std::string>();
        const auto found = connections.find(token);
        if (found == connections.end()) return ServiceReply{404, R"({"error":"unknown_token"})"};
        // The device signs the SHA-256 of the token's text, not the token itself.
        const std::array<std::uint8_t, 32> digest = sha256_of(token);
        if (!verifies((*json)["refreshSignature"].get<std::string>(), digest.data(), digest.size(), found->second)) {
            return ServiceReply{401, R"({"error":"bad_signature"})"};
        }
        // Copied before the erase, which destroys the map entry that found points to. The old
        // token is gone from then on, so using it again gives 404.
        const PublicKey key = found->second;
        connections.erase(found);
        return grant(key);
    }

    ServiceReply protocol(const std::string& path, const std::string& body) {
        if (path == kStartPath) return start(body);
        if (path == kApprovedPath) return complete_approved(body);
        if (path == kCompletePath) return complete(body);
        if (path == kRefreshPath) return refresh(body);
        return ServiceReply{404, ""};
    }

    // Runs on the server's worker threads, several at a time; the shared state is touched only
    // inside the locked block.
    void handle(const httplib::Request& request, httplib::Response& response) {
        ServiceRequest record{request.path, {}, request.body};
        for (const auto& [name, value] : request.headers) {
            // httplib adds these four entries itself; without them the record shows what the
            // client sent.
            if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" && name != "LOCAL_PORT") {
                record.headers.push_back({name, value});
            }
        }
        ServiceReply reply;
        {
            std::unique_lock lock(mutex);
            // Recorded before any hold, so wait_for_requests can see a request that is still
            // waiting for its answer.
            recorded.push_back(std::move(record));
            changed.notify_all();
            // Waiting gives up the mutex, so a test can queue replies or release the path
            // meanwhile. stopping ends the wait even for a held path, or the destructor would wait
            // forever.
            changed.wait(lock, [&] { return stopping || held.count(request.path) == 0; });
            // Taken after the hold, so a change queued while the request waits still applies to
            // it.
            Bend bend;
            if (auto found = bends.find(request.path); found != bends.end() && !found->second.empty()) {
                bend = std::move(found->second.front());
                found->second.pop_front();
            }
            // A replacement skips the protocol and leaves its state alone. A rewrite runs after
            // the protocol, so a refresh whose answer is rewritten has still used up the old
            // token.
            if (bend.replace) {
                reply = std::move(*bend.replace);
            } else {
                reply = protocol(request.path, request.body);
                // Called with the mutex held, so the function must not call back into the
                // service's own methods, which would deadlock.
                if (bend.rewrite) reply = bend.rewrite(std::move(reply));
            }
        }
        response.status = reply.status;
        if (!reply.body.empty()) response.set_content(reply.body, "application/json");
    }
};

AuthorizationService::AuthorizationService() : impl_(std::make_unique<Impl>()) {
    static std::once_flag ignore_sigpipe;
    // Writing to a connection the client has closed raises SIGPIPE, which by default ends the
    // whole test process. The setting holds for the process, so once is enough.
    std::call_once(ignore_sigpipe, [] { std::signal(SIGPIPE, SIG_IGN); });
    if (sodium_init() < 0) throw std::runtime_error("authorization service: libsodium does not start");

    httplib::SSLServer& server = impl_->server;
    if (!server.is_valid()) throw std::runtime_error("authorization service: cannot load " + cert_dir);
    // Each held request blocks a worker, so several are needed for other paths to be answered
    // meanwhile.
    server.new_task_queue = [] { return new httplib::ThreadPool(16); };
    server.set_keep_alive_timeout(2);
    // The bare pointer stays valid because the destructor joins the server thread before impl_ is
    // destroyed.
    server.Post(".*", [impl = impl_.get()](const httplib::Request& request, httplib::Response& response) {
        impl->handle(request, response);
    });
    impl_->port = server.bind_to_any_port("127.0.0.1");
    if (impl_->port <= 0) throw std::runtime_error("authorization service: cannot bind 127.0.0.1");
    // The port is bound before the thread starts, so routing knows it. The loop below returns only
    // once the server runs, so that a stop soon afterwards takes effect.
    impl_->thread = std::thread([&server] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

AuthorizationService::~AuthorizationService() {
    {
        // Held handlers have to be woken before the server stops, since the join waits for the
        // server, and the server for its workers.
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->changed.notify_all();
    impl_->server.stop();
    impl_->thread.join();
}

core::HttpRouting AuthorizationService::routing() const {
    core::HttpRouting routing;
    // In libcurl's connect-to form: requests for the host and port on the left go to the loopback
    // port on the right. The client still uses the real host name, so the server certificate is
    // checked against it, with the test CA below.
    routing.connect_to.push_back("desktop.quorvane.com:443:127.0.0.1:" + std::to_string(impl_->port));
    routing.ca_file = cert_dir + "/ca.pem";
    return routing;
}

void AuthorizationService::approve_latest() {
    std::lock_guard lock(impl_->mutex);
    // Throws std::out_of_range if no start request has succeeded yet; the other readers of the
    // latest attempt do the same.
    impl_->attempts.at(impl_->latest).approved = true;
}

// Empty until a start request has succeeded.
std::string AuthorizationService::latest_request_id() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->latest;
}

std::string AuthorizationService::latest_state() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->attempts.at(impl_->latest).state;
}

PublicKey AuthorizationService::latest_device_key() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->attempts.at(impl_->latest).device_key;
}

// Carries the code that complete checks, so a test can finish the latest attempt without approving
// it.
std::string AuthorizationService::callback_link_for_latest() const {
    std::lock_guard lock(impl_->mutex);
    const Attempt& attempt = impl_->attempts.at(impl_->latest);
    return "vorn-quorvane://auth/callback?request=" + impl_->latest + "&state=" + attempt.state +
           "&code=" + attempt.code;
}

// Applies to tokens granted from now on, by refresh as well.
void AuthorizationService::grant_scopes(std::vector<std::string> scopes) {
    std::lock_guard lock(impl_->mutex);
    impl_->scopes = std::move(scopes);
}

// Makes a token known without a sign-in, as if granted earlier. A token already known gets the new
// key, and issued_secrets does not list it.
void AuthorizationService::accept_refresh_token(const std::string& refresh_token, const PublicKey& device_key) {
    std::lock_guard lock(impl_->mutex);
    impl_->connections[refresh_token] = device_key;
    impl_->latest_refresh_token = refresh_token;
}

std::vector<std::string> AuthorizationService::issued_secrets() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->issued;
}

std::string AuthorizationService::current_refresh_token() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->latest_refresh_token;
}

// Each call affects one request. Two calls for the same path change the next two requests there,
// in that order.
void AuthorizationService::answer_next(const std::string& path, ServiceReply reply) {
    std::lock_guard lock(impl_->mutex);
    impl_->bends[path].push_back(Bend{std::move(reply), {}});
}

void AuthorizationService::rewrite_next(const std::string& path, std::function<ServiceReply(ServiceReply)> rewrite) {
    std::lock_guard lock(impl_->mutex);
    impl_->bends[path].push_back(Bend{std::nullopt, std::move(rewrite)});
}

// Affects requests that reach the check in handle from now on; those already past it are answered
// as usual.
void AuthorizationService::hold(const std::string& path) {
    std::lock_guard lock(impl_->mutex);
    impl_->held.insert(path);
}

void AuthorizationService::release(const std::string& path) {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->held.erase(path);
    }
    // Wakes every waiting handler; those held on other paths find their condition unmet and wait
    // again.
    impl_->changed.notify_all();
}

// Copies in order of arrival, so they stay valid while the server records more.
std::vector<ServiceRequest> AuthorizationService::requests(const std::string& path) const {
    std::lock_guard lock(impl_->mutex);
    std::vector<ServiceRequest> matching;
    std::copy_if(impl_->recorded.begin(), impl_->recorded.end(), std::back_inserter(matching),
                 [&](const ServiceRequest& r) { return r.path == path; });
    return matching;
}

std::vector<ServiceRequest> AuthorizationService::all_requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->recorded;
}

// The count is a total since the service started, not from this call, so it returns at once if
// enough have arrived. False means the limit passed first.
bool AuthorizationService::wait_for_requests(const std::string& path, std::size_t count,
                                             std::chrono::milliseconds limit) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, limit, [&] {
        return static_cast<std::size_t>(std::count_if(impl_->recorded.begin(), impl_->recorded.end(),
                                                      [&](const ServiceRequest& r) { return r.path == path; })) >=
               count;
    });
}

}  // namespace tavra::test
