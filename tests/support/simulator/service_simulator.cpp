/*
 * Plays the service for the desktop program over a local HTTPS server: it signs devices in over
 * two separate connections, issues and rotates tokens, and answers chat, uploads, activity and
 * releases from memory. The constructor registers a handler per route; a request is counted, may
 * be held, then runs its handler under one lock, and its answer may be held again before it
 * leaves. Handlers read and change a shared State, with the chosen Scenario bending what they
 * answer. Tests steer and inspect that same State through the public methods, which take the same
 * lock. The server must be gone before the State is.
 */
#include "support/simulator/service_simulator.hpp"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <utility>
#include <variant>

namespace tavra::simulator {

namespace {

using Json = nlohmann::ordered_json;
using test::RecordedRequest;
using test::ScriptedAnswer;

// The most messages one history answer carries, counted back from the newest. The transcript
// itself is not trimmed.
constexpr std::size_t kHistoryLimit = 50;

// Encodes in the URL alphabet without padding, so the text can stand in a query or a header as it
// is. The length follows from the input: 32 bytes give 43 characters, 24 give 32 and 18 give 24.
std::string base64url(const std::uint8_t* bytes, std::size_t size) {
    // The length libsodium reports includes room for a terminating zero, which its encoder writes.
    // The string is therefore made one longer than the text and cut back afterwards.
    std::string text(sodium_base64_encoded_len(size, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes, size, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    text.resize(text.size() - 1);  // the terminating zero
    return text;
}

// The ordinary alphabet with "=" padding, used for the release signatures. A 74-byte signature
// line becomes 100 characters: 25 groups of four, the last one padded.
std::string base64_standard(std::string_view bytes) {
    std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    // Drops the terminating zero that the encoder wrote into the string; left in, it would end up
    // inside the signature file.
    text.resize(text.size() - 1);
    return text;
}

// A well-formed minisign signature file for `package`, made with a key nobody else has.
std::string signature_by_another_key(std::string_view package) {
    // The key pair is made afresh on each call and its public half is not returned, so the file is
    // right in form but no key a client holds will verify it.
    unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
    unsigned char secret_key[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(public_key, secret_key);
    // A signature line is 74 bytes: two for the algorithm, eight for the key's number and 64 for
    // the signature itself. The offsets 2 and 10 below follow from this layout.
    std::string line(2 + 8 + crypto_sign_BYTES, '\0');
    // In minisign, "ED" says that the signature covers the BLAKE2b-512 digest of the file and not
    // the file's own bytes, which is why the package is hashed before it is signed.
    line[0] = 'E';
    line[1] = 'D';
    // The key number is random too, so a reader that compares it with its own key's number can
    // already refuse the file there.
    randombytes_buf(line.data() + 2, 8);
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(package.data()), package.size(),
                       nullptr, 0);
    auto* signature = reinterpret_cast<unsigned char*>(line.data() + 10);
    crypto_sign_detached(signature, nullptr, digest, sizeof digest, secret_key);
    const std::string comment = "timestamp:0\tfile:tavra-bot-desktop";
    // The second signature covers the first one's 64 bytes followed by the trusted comment,
    // without the ten bytes in front. That ties the comment to this signature, so neither can be
    // swapped alone.
    std::string signed_comment(line.substr(10));
    signed_comment += comment;
    unsigned char global[crypto_sign_BYTES];
    crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(signed_comment.data()),
                         signed_comment.size(), secret_key);
    sodium_memzero(secret_key, sizeof secret_key);
    // Four lines in the order minisign reads them: untrusted comment, signature line, trusted
    // comment, second signature. The comment is the same string that was signed above; any
    // difference between the two would break the second signature.
    return "untrusted comment: signature from another key\n" + base64_standard(line) + "\ntrusted comment: " + comment +
           "\n" + base64_standard(std::string_view(reinterpret_cast<const char*>(global), sizeof global)) + "\n";
}

// Gives none for a character outside the variant's alphabet or for wrong padding. Empty text is
// not a failure: it decodes to an empty string, so callers that need content check the size
// themselves.
std::optional<std::string> decode_base64(std::string_view text, int variant) {
    // Decoded bytes are fewer than the characters they came from, so a buffer as long as the text
    // is always enough; it is cut to the true length at the end.
    std::string bytes(text.size(), '\0');
    std::size_t length = 0;
    // No end pointer is passed, which makes libsodium fail when anything is left over after the
    // decoded part. Without that, "abcd!" would pass as "abcd".
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
                          nullptr, &length, nullptr, variant) != 0) {
        return std::nullopt;
    }
    bytes.resize(length);
    return bytes;
}

// With the default 32 bytes an access token is 52 characters: the 9 of its prefix and 43 of random
// text. An empty prefix gives the bare 43, the form of the server challenges.
std::string random_text(std::string_view prefix, std::size_t bytes = 32) {
    std::vector<std::uint8_t> random(bytes);
    randombytes_buf(random.data(), random.size());
    return std::string(prefix) + base64url(random.data(), random.size());
}

// Returns the 32 raw bytes, which may include zeros, and not a printable text. Refresh signatures
// are checked over these bytes; the other uses encode them first.
std::string sha256_of(std::string_view text) {
    std::string digest(crypto_hash_sha256_BYTES, '\0');
    crypto_hash_sha256(reinterpret_cast<unsigned char*>(digest.data()),
                       reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return digest;
}

std::string lowercase_hex(std::string_view bytes) {
    constexpr std::string_view kDigits = "0123456789abcdef";
    std::string text;
    for (const char byte : bytes) {
        // Where char is signed, a byte above 0x7F would be negative and index outside the digits.
        // As an unsigned value 0xAF splits into 10 and 15 and gives "af".
        const auto value = static_cast<unsigned char>(byte);
        text += kDigits[value >> 4];
        text += kDigits[value & 0x0F];
    }
    return text;
}

// Four characters, a hyphen, four more.
std::string confirmation_code() {
    std::string code;
    // Nine places, with the hyphen at index 4. The others are drawn with randombytes_uniform,
    // which gives each of the 34 characters the same chance; a plain remainder of a random byte
    // would favour some of them.
    for (int i = 0; i < 9; ++i) {
        code += i == 4 ? '-'
                       : kConfirmationCodeAlphabet[randombytes_uniform(
                             static_cast<std::uint32_t>(kConfirmationCodeAlphabet.size()))];
    }
    return code;
}

// Has the form of the codeChallenge a client sends at the start, so proven_attempt can compare the
// two as texts.
std::string sha256_base64url(std::string_view text) {
    const std::string digest = sha256_of(text);
    return base64url(reinterpret_cast<const std::uint8_t*>(digest.data()), digest.size());
}

// False covers a text that does not decode, a wrong length and a signature that does not match
// alike. The message is taken as raw bytes, so callers pass the decoded challenge or the digest
// and not its encoded text.
bool verifies(std::string_view signature_text, std::string_view message, const PublicKey& key) {
    const auto signature = decode_base64(signature_text, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    // The size has to be checked before the call below, which reads a full 64 bytes from the
    // pointer whatever the string holds.
    return signature && signature->size() == crypto_sign_BYTES &&
           crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature->data()),
                                       reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                       key.data()) == 0;
}

// Accepts a version 4 UUID in lower case: 36 characters in groups of 8, 4, 4, 4 and 12. For
// example "00000000-0000-4000-8000-000000000000" passes, while the same text with a 1 at index 14
// does not.
bool is_message_id(std::string_view id) {
    if (id.size() != 36) return false;
    for (std::size_t i = 0; i < id.size(); ++i) {
        const char c = id[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // Compares both ways at once: a hyphen missing from its place and a hyphen in any other
        // place are both refused.
        if (dash != (c == '-')) return false;
        if (!dash && !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    // Index 14 holds the version and index 19 the variant, whose two top bits are fixed at 10,
    // which leaves 8, 9, a and b. Both reads rely on the length check at the top.
    return id[14] == '4' && std::string_view("89ab").find(id[19]) != std::string_view::npos;
}

// UTC to the second, for example "2031-05-04T10:00:00Z", which is 20 characters and fits the
// buffer. Two calls within a second give the same text, so this cannot be used to order entries.
std::string now_text() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // The form that fills a buffer of the caller's, since gmtime shares one result between the
    // threads of the process.
    gmtime_r(&now, &utc);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return std::string(text, length);
}

// The ordered JSON type writes keys in the order they were given. Its dump throws on text that is
// not UTF-8, such as a decoded file name with stray bytes; the route's handler catches that and
// answers 400.
ScriptedAnswer json_answer(int status, const Json& body) {
    ScriptedAnswer answer;
    answer.status = status;
    answer.headers = {{"Content-Type", "application/json"}};
    answer.body = body.dump();
    return answer;
}

// The body is always {"error": code}. Several causes share a status, and the code is what tells
// them apart, as with the two 404s "unknown_request" and "unknown_token".
ScriptedAnswer error_answer(int status, std::string_view code) { return json_answer(status, Json{{"error", code}}); }
ScriptedAnswer refused() { return error_answer(400, "invalid_request"); }

// Takes the first value when a header is repeated. A missing header and an empty one look the same
// to callers, which refuse both where they need a value.
std::string header(const RecordedRequest& request, std::string_view name) {
    const auto values = request.header_values(name);
    return values.empty() ? std::string() : values.front();
}

// A target without "?" comes back whole, because find then gives npos and substr takes everything.
std::string path_of(const std::string& target) { return target.substr(0, target.find('?')); }

// Values come back as they stand in the target, with no percent decoding. For
// "/p?request=a&state=b" and the key "state" the loop passes over "request=a" and returns "b". An
// absent key and an empty value both give an empty string.
std::string query_value(const std::string& target, std::string_view key) {
    const auto mark = target.find('?');
    if (mark == std::string::npos) return {};
    std::string_view query(target);
    query.remove_prefix(mark + 1);
    while (!query.empty()) {
        const auto end = query.find('&');
        const std::string_view pair = query.substr(0, end);
        // The length test comes first so that the index behind the key exists. The "=" there keeps
        // the key "state" from matching a pair such as "states=x".
        if (pair.size() > key.size() && pair.substr(0, key.size()) == key && pair[key.size()] == '=') {
            return std::string(pair.substr(key.size() + 1));
        }
        if (end == std::string_view::npos) break;
        query.remove_prefix(end + 1);
    }
    return {};
}

// A JSON object holding exactly these keys, all texts but the named boolean.
std::optional<Json> read_body(const std::string& body, std::initializer_list<std::string_view> keys) {
    // Parsing with exceptions off turns bad JSON into a discarded value, so a malformed body
    // becomes a refusal here and not an exception.
    Json json = Json::parse(body, nullptr, false);
    // Equal counts here, together with each key being found below, leave no room for an unexpected
    // key. This holds as long as the caller lists each key once.
    if (json.is_discarded() || !json.is_object() || json.size() != keys.size()) return std::nullopt;
    for (std::string_view key : keys) {
        const auto found = json.find(std::string(key));
        if (found == json.end()) return std::nullopt;
        // The one key that may be a boolean may still arrive as text, so start compares its value
        // with true as well. For the other keys a caller may take the text without asking for its
        // type again.
        if (!found->is_string() && !(key == "supportsApprovalPolling" && found->is_boolean())) return std::nullopt;
    }
    return json;
}

// Cuts the reply into a few chunks, only between characters.
std::vector<std::string> chunks_of(const std::string& reply) {
    std::vector<std::string> chunks;
    // A third of the reply, rounded down and at least 1, since a step of 0 would never end the
    // loop. "Recebi: oi" has 10 bytes, so the step is 3 and the chunks hold 3, 3, 3 and 1 bytes.
    // An empty reply gives no chunks.
    const std::size_t target = std::max<std::size_t>(1, reply.size() / 3);
    std::size_t start = 0;
    while (start < reply.size()) {
        // The end may fall inside a character. The loop below then moves it forward over UTF-8
        // continuation bytes (10xxxxxx), so a chunk can be up to three bytes longer than the step.
        std::size_t end = std::min(reply.size(), start + target);
        while (end < reply.size() && (static_cast<unsigned char>(reply[end]) & 0xC0) == 0x80) ++end;
        chunks.push_back(reply.substr(start, end - start));
        start = end;
    }
    return chunks;
}

// The device pairing connection's chunks: a few, each within the 20480 bytes one line may carry.
std::vector<std::string> pairing_chunks_of(const std::string& reply) {
    // Splits what chunks_of gives a second time when it is too long. A plain ASCII reply of 30000
    // bytes comes in thirds of 10000, and each of those as 8192 and 1808, six chunks in all.
    constexpr std::size_t kMaxChunkBytes = 8192;
    std::vector<std::string> chunks;
    for (const std::string& chunk : chunks_of(reply)) {
        std::size_t start = 0;
        while (start < chunk.size()) {
            // Here the end moves back to a character's start, where chunks_of moves it forward, so
            // that the maximum is never exceeded. A UTF-8 character has at most four bytes, so it
            // moves back three at most and the chunk cannot become empty.
            std::size_t end = std::min(chunk.size(), start + kMaxChunkBytes);
            while (end < chunk.size() && (static_cast<unsigned char>(chunk[end]) & 0xC0) == 0x80) --end;
            chunks.push_back(chunk.substr(start, end - start));
            start = end;
        }
    }
    return chunks;
}

// One server-sent event: a data line and the blank line that ends it. The JSON is dumped without
// line breaks, and one in the content is escaped, so the event stays on a single line.
test::BodyPiece event_piece(const Json& event) {
    return {"data: " + event.dump() + "\n\n", std::chrono::milliseconds(0)};
}

// Where the start of an attempt sends the user's browser, on the service's own host.
std::string approval_path(const std::string& request_id, const std::string& state) {
    // Shared by the start answer and latest_approval_path, so a test gets the same link the
    // program was sent. Both values go in unescaped, and approval_page compares them unescaped in
    // turn.
    return std::string(kApprovalPagePath) + "?request=" + request_id + "&state=" + state + "&delivery=poll";
}

// One sign-in on the authorization connection. It is made by start, approved by the page or by
// approve_latest, and redeemed once by either completion. It stays in the map afterwards, so that
// a second redemption answers 410 and not 404.
struct Attempt {
    std::string state;
    std::string code_challenge;
    PublicKey device_key{};
    // Kept as the text the client was sent; the device signs the 32 bytes it decodes to.
    std::string server_challenge;
    // Drawn at the start, before any approval. The start answer does not carry it: it leaves by
    // the callback link that callback_link_for_latest builds.
    std::string code;
    bool approved = false;
    bool redeemed = false;
};

// The pairing counterpart of Attempt. The commitment is the verifier's SHA-256 in lower-case hex,
// where the other connection uses base64url, and the user approves by confirmation code and not by
// a page here.
struct PairingAttempt {
    std::string verifier_commitment;
    PublicKey device_key{};
    std::string server_challenge;
    std::string confirmation_code;
    bool approved = false;
    bool redeemed = false;
};

// A test's change to the next answer of a route: a replacement, or a rewrite of the protocol's answer.
struct Bend {
    // With this set the handler does not run at all, so the request leaves no trace in the
    // account. With a rewrite the handler runs first and its changes stay. With neither, the
    // answer goes out as the protocol gives it.
    std::optional<ScriptedAnswer> replace;
    std::function<ScriptedAnswer(ScriptedAnswer)> rewrite;
};

}  // namespace

// The scopes a new simulator grants until grant_scopes replaces the whole list.
std::vector<std::string> default_scopes() {
    return {"desktop:bootstrap",    "desktop:agent:full",      "desktop:chat:write",   "desktop:media:write",
            "desktop:history:read", "desktop:continuity:read", "desktop:activity:read"};
}

// The pairing connection has a list of its own: it reads chat and context where the other reads
// history, continuity and activity.
std::vector<std::string> default_pairing_scopes() {
    return {"desktop:bootstrap", "desktop:chat:read", "desktop:chat:write", "desktop:media:write",
            "desktop:context:read"};
}

// Two mutexes split the members. arrival_mutex covers the counts and holds, and the second one,
// further down, covers the account. No thread takes both at once, so a request waiting in a hold
// does not keep a test from reading or changing the account.
struct ServiceSimulator::State {
    using Handler = std::function<ScriptedAnswer(State&, const RecordedRequest&)>;

    // Every request is counted here as it reaches its route; one to a held path then waits, before
    // the state's lock, until the path is released or the simulator stops.
    std::mutex arrival_mutex;
    // Serves held requests, held answers and tests waiting for a count, each with its own
    // condition. That is why changes wake all waiters: waking one could pick a thread whose
    // condition is still false, and the right one would sleep on.
    std::condition_variable arrival_changed;
    std::map<std::string, std::size_t, std::less<>> arrivals;  // by path
    std::set<std::string, std::less<>> held;
    bool stopping = false;

    void arrive(std::string_view path) {
        // Counting comes before waiting, so a test can hold a path, see the request arrive through
        // wait_for_requests, and only then let it go on. The wait gives up the lock, and other
        // requests are counted meanwhile.
        std::unique_lock lock(arrival_mutex);
        ++arrivals[std::string(path)];
        arrival_changed.notify_all();
        arrival_changed.wait(lock, [&] { return stopping || held.find(path) == held.end(); });
    }

    // Answers to a path in `answers_held` wait, already decided, until it is released; counted by
    // path while they wait.
    std::set<std::string, std::less<>> answers_held;
    std::map<std::string, std::size_t, std::less<>> answers_waiting;

    void hold_answer(std::string_view path) {
        std::unique_lock lock(arrival_mutex);
        // Leaves early when the path is not held, so the waiting count covers answers that really
        // stop here.
        if (answers_held.find(path) == answers_held.end()) return;
        // The reference stays good through the wait, although other threads may add paths: a
        // std::map does not move its elements, and no code here erases from this one.
        auto& waiting = answers_waiting[std::string(path)];
        ++waiting;
        arrival_changed.notify_all();
        arrival_changed.wait(lock, [&] { return stopping || answers_held.find(path) == answers_held.end(); });
        --waiting;
    }

    using Paths = std::set<std::string, std::less<>>;
    using Counts = std::map<std::string, std::size_t, std::less<>>;

    // Serves both kinds of hold. Paths are a set, so holding twice is the same as holding once and
    // a single release lifts it; releasing a path that is not held changes nothing.
    void set_held(Paths& paths, std::string_view path, bool holding) {
        {
            std::lock_guard lock(arrival_mutex);
            const auto found = paths.find(path);
            if (holding) {
                paths.emplace(path);
            } else if (found != paths.end()) {
                // Erases by iterator, because a string_view can be used to find a key here but not
                // to erase by it.
                paths.erase(found);
            }
        }
        // Notified once the lock is given up, so that the woken threads can take it at once.
        arrival_changed.notify_all();
    }

    bool wait_for_count(const Counts& counts, std::string_view path, std::size_t count,
                        std::chrono::milliseconds limit) {
        // Waits for at least `count`, and gives false when the limit passes first. The map comes
        // by reference and is read only under this lock. Arrivals only grow, so they count from
        // the simulator's start, while waiting answers fall again when released.
        std::unique_lock lock(arrival_mutex);
        return arrival_changed.wait_for(lock, limit, [&] {
            // A path without an entry has not been seen yet and does not satisfy the wait.
            const auto found = counts.find(path);
            return found != counts.end() && found->second >= count;
        });
    }

    // Ends the holds for good: the flag is not taken back, so a request that comes later passes
    // straight through even if its path is still in a set.
    void stop_holding() {
        {
            std::lock_guard lock(arrival_mutex);
            stopping = true;
        }
        arrival_changed.notify_all();
    }

    // Covers the account data below. Handlers run with it already locked and must not lock it
    // again, since std::mutex is not recursive. The public methods take it before they touch these
    // members.
    mutable std::mutex mutex;
    Scenario scenario;
    std::function<void(std::string_view)> log;
    std::map<std::string, std::deque<Bend>, std::less<>> bends;  // by path, oldest first

    std::map<std::string, Attempt> attempts;  // by request id
    std::string latest;
    std::map<std::string, PublicKey> connections;  // current refresh token -> device key
    std::string latest_refresh_token;
    std::vector<std::string> scopes = default_scopes();
    std::vector<std::string> access_tokens;
    std::vector<std::string> secrets;  // tokens and authorization codes, as issued

    // By client message id: the reply, or none when the service failed the message.
    std::map<std::string, std::optional<std::string>> completions;
    std::vector<HistoryEntry> transcript;
    // Counts up from 1 over both roles, so a message's number also gives its place in the
    // transcript.
    std::int64_t next_message_id = 1;
    // Lets a repeated upload with the same client id get the first asset back, not a second one.
    std::map<std::string, Json> assets_by_upload_id;
    std::map<std::string, std::string> names_by_public_id;
    // Counts well-formed attempts by client upload id, which is how a scenario fails the first and
    // lets a retry through.
    std::map<std::string, int> upload_attempts;
    std::optional<PublishedRelease> release;

    std::map<std::string, PairingAttempt> pairing_attempts;  // by request id
    std::string latest_pairing;
    std::map<std::string, PublicKey> paired_devices;        // current refresh token -> device key
    // Kept for the simulator's whole life, since a token must be recognised as reused however much
    // later it comes back.
    std::map<std::string, PublicKey> spent_pairing_tokens;  // rotated away -> device key
    std::string latest_pairing_refresh_token;
    std::vector<std::string> pairing_scopes = default_pairing_scopes();
    std::vector<std::string> pairing_access_tokens;
    std::map<std::string, std::string> pairing_asset_names;  // by public id
    // Identifiers already taken by a pairing chat request. This connection has no completion
    // lookup, so the identifier alone is kept, without the reply.
    std::set<std::string> pairing_message_ids;

    // Moves the oldest bend out of the queue, so each one serves a single request. An unknown path
    // or an empty queue gives a Bend with neither part set, which leaves the answer unchanged.
    Bend take_bend(std::string_view path) {
        const auto found = bends.find(path);
        if (found == bends.end() || found->second.empty()) return {};
        Bend bend = std::move(found->second.front());
        found->second.pop_front();
        return bend;
    }

    // The protocol's answer to a request, unless the route's next bend replaces or rewrites it.
    ScriptedAnswer answer_bent(Bend bend, const Handler& handler, const RecordedRequest& request) {
        // The bend was passed by value, so its answer can be moved out.
        if (bend.replace) return std::move(*bend.replace);
        ScriptedAnswer protocol_answer = handler(*this, request);
        // The rewrite runs with the state's mutex locked. A function that calls one of the
        // simulator's locking methods from here would wait for itself.
        return bend.rewrite ? bend.rewrite(std::move(protocol_answer)) : protocol_answer;
    }

    // Null until the first start. The pointer leads into the map, so it is for use under the lock;
    // callers copy out what they return.
    const Attempt* latest_attempt() const {
        const auto found = attempts.find(latest);
        return found == attempts.end() ? nullptr : &found->second;
    }

    // --- account ---

    ScriptedAnswer grant(const PublicKey& device_key) {
        // Both sign-in and refresh end here, each time with a new pair of tokens. The caller
        // removes the refresh token it replaces; access tokens stay valid, as the list they are
        // checked against only grows.
        const std::string access = random_text(kAccessTokenPrefix);
        const std::string refresh = random_text(kRefreshTokenPrefix);
        access_tokens.push_back(access);
        secrets.push_back(access);
        secrets.push_back(refresh);
        connections[refresh] = device_key;
        latest_refresh_token = refresh;
        // The scopes are read at this moment, so a change made with grant_scopes shows from the
        // next grant on.
        return json_answer(
            200, Json{{"tokenType", "Bearer"}, {"accessToken", access}, {"refreshToken", refresh}, {"scopes", scopes}});
    }

    ScriptedAnswer start(const RecordedRequest& request) {
        // Exactly these eight keys are taken. The fixed values are then compared with this side's
        // own constants, so a client that adds a key or names another version gets 400.
        const auto json =
            read_body(request.body, {"protocol", "deviceName", "platform", "clientVersion", "supportsApprovalPolling",
                                     "codeChallenge", "state", "devicePublicKey"});
        if (!json || (*json)["protocol"] != kAuthorizationProtocol || (*json)["deviceName"] != kDeviceName ||
            (*json)["platform"] != kPlatform || (*json)["clientVersion"] != kClientVersion ||
            (*json)["supportsApprovalPolling"] != true) {
            return refused();
        }
        const auto key =
            decode_base64((*json)["devicePublicKey"].get<std::string>(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
        const std::string state = (*json)["state"].get<std::string>();
        const std::string challenge = (*json)["codeChallenge"].get<std::string>();
        // 43 is the length of 32 bytes in unpadded base64url. The state and the challenge are
        // checked for length alone; a challenge that is not a digest simply matches no verifier
        // later on.
        if (!key || key->size() != crypto_sign_PUBLICKEYBYTES || state.size() != 43 || challenge.size() != 43) {
            return refused();
        }

        // The empty braces leave the device key zeroed until the copy below, which the length
        // check above keeps within bounds.
        Attempt attempt{state, challenge, {}, random_text(""), random_text(kCodePrefix)};
        std::copy(key->begin(), key->end(), attempt.device_key.begin());
        secrets.push_back(attempt.code);
        const std::string request_id = random_text(kRequestIdPrefix);
        // A new start does not cancel earlier ones: they stay in the map and can still be approved
        // through their page and redeemed, while `latest` moves on to this one.
        attempts[request_id] = attempt;
        latest = request_id;
        // The expiry is a fixed text; no handler compares it with the clock, so attempts do not
        // run out during a slow test.
        return json_answer(200, Json{{"requestId", request_id},
                                     {"approvalPath", approval_path(request_id, state)},
                                     {"serverChallenge", attempt.server_challenge},
                                     {"expiresAt", "2031-05-04T10:00:00Z"}});
    }

    // The approval page the program sends the user's browser to: opening it approves that attempt,
    // as signing in and pressing "approve" would.
    ScriptedAnswer approval_page(const RecordedRequest& request) {
        ScriptedAnswer page;
        page.headers = {{"Content-Type", "text/html; charset=utf-8"}};
        // A missing query value reads as empty and finds no attempt. An unknown request, a
        // redeemed one and a wrong state all get the same 404 page, which does not say which it
        // was.
        const auto found = attempts.find(query_value(request.target, "request"));
        if (found == attempts.end() || found->second.redeemed ||
            query_value(request.target, "state") != found->second.state) {
            page.status = 404;
            page.body = "<p>Pedido desconhecido.</p>";
            return page;
        }
        // Opening the page again before redemption changes nothing. The program learns of the
        // approval from its next poll of the completion route.
        found->second.approved = true;
        page.body = "<p>Conexão aprovada. Volte ao Tavra Bot Desktop.</p>";
        return page;
    }

    // The checks both completions make: the attempt, or the answer refusing it.
    std::variant<Attempt*, ScriptedAnswer> proven_attempt(const Json& json) {
        // Checked in a fixed order: unknown is 404, redeemed 410, a wrong state or verifier 400
        // and a bad signature 401. Nothing is changed here, so a refused try can be repeated with
        // the right proof.
        const auto found = attempts.find(json["requestId"].get<std::string>());
        if (found == attempts.end()) return error_answer(404, "unknown_request");
        Attempt& attempt = found->second;
        if (attempt.redeemed) return error_answer(410, "already_redeemed");
        if (json["state"].get<std::string>() != attempt.state) return refused();
        if (sha256_base64url(json["codeVerifier"].get<std::string>()) != attempt.code_challenge) return refused();
        // The challenge is this side's own random_text, which always decodes, so the optional is
        // used below without a check.
        const auto challenge = decode_base64(attempt.server_challenge, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
        if (!verifies(json["challengeSignature"].get<std::string>(), *challenge, attempt.device_key)) {
            return error_answer(401, "bad_signature");
        }
        return &attempt;
    }

    ScriptedAnswer complete_approved(const RecordedRequest& request) {
        const auto json = read_body(request.body, {"requestId", "state", "codeVerifier", "challengeSignature"});
        if (!json) return refused();
        auto proven = proven_attempt(*json);
        // The variant holds either the refusal, passed on as it is, or a pointer into the attempts
        // map that is good while the lock is held.
        if (auto* answer = std::get_if<ScriptedAnswer>(&proven)) return *answer;
        Attempt& attempt = *std::get<Attempt*>(proven);
        // Approval is looked at after the proofs, so a poll with a bad signature is refused even
        // while the user has not decided. A well-formed early poll gets 202 with no body and
        // leaves the attempt open for the next.
        if (!attempt.approved) {
            ScriptedAnswer waiting;
            waiting.status = 202;
            return waiting;
        }
        attempt.redeemed = true;
        return grant(attempt.device_key);
    }

    ScriptedAnswer complete(const RecordedRequest& request) {
        const auto json =
            read_body(request.body, {"requestId", "authorizationCode", "state", "codeVerifier", "challengeSignature"});
        if (!json) return refused();
        auto proven = proven_attempt(*json);
        if (auto* answer = std::get_if<ScriptedAnswer>(&proven)) return *answer;
        Attempt& attempt = *std::get<Attempt*>(proven);
        // This way in does not look at the approved flag: holding the code from the callback link
        // takes its place. A wrong code leaves the attempt unredeemed.
        if ((*json)["authorizationCode"].get<std::string>() != attempt.code) return refused();
        attempt.redeemed = true;
        return grant(attempt.device_key);
    }

    ScriptedAnswer refresh(const RecordedRequest& request) {
        // Answered before the token is looked at, so the connection is untouched and refreshes
        // again once the scenario is changed.
        if (scenario.refresh_not_found) return error_answer(404, "unknown_token");
        const auto json = read_body(request.body, {"refreshToken", "refreshSignature", "clientVersion"});
        if (!json || (*json)["clientVersion"] != kClientVersion) return refused();
        const std::string token = (*json)["refreshToken"].get<std::string>();
        const auto found = connections.find(token);
        if (found == connections.end()) return error_answer(404, "unknown_token");
        // The device signs the raw SHA-256 digest of the token.
        if (!verifies((*json)["refreshSignature"].get<std::string>(), sha256_of(token), found->second)) {
            return error_answer(401, "bad_signature");
        }
        // Copied first, because erasing the entry destroys the key that `found` points to.
        const PublicKey key = found->second;
        // The old token goes before the new one is made, so it works once: sent again it answers
        // 404. Unlike pairing_refresh, this connection does not remember spent tokens.
        connections.erase(found);
        return grant(key);
    }

    // --- device pairing ---

    ScriptedAnswer pairing_grant(const PublicKey& device_key) {
        // Follows grant, but with its own token lists, so an access token of one connection is
        // refused by the other. Both share `secrets`, which a test can use to look for leaks of
        // either kind.
        const std::string access = random_text(kPairingAccessTokenPrefix);
        const std::string refresh = random_text(kPairingRefreshTokenPrefix);
        pairing_access_tokens.push_back(access);
        secrets.push_back(access);
        secrets.push_back(refresh);
        paired_devices[refresh] = device_key;
        latest_pairing_refresh_token = refresh;
        return json_answer(200, Json{{"tokenType", "Bearer"},
                                     {"accessToken", access},
                                     {"accessTokenExpiresAt", "2031-05-04T10:15:00Z"},
                                     {"refreshToken", refresh},
                                     {"refreshTokenExpiresAt", "2031-06-03T10:00:00Z"},
                                     {"scopes", pairing_scopes}});
    }

    // The scenario's fault over the protocol's answer. A server error leaves the account as it was; a
    // cut or malformed answer comes after the service has done its part.
    ScriptedAnswer pairing_answer(ScriptedAnswer (State::*protocol)(const RecordedRequest&),
                                  const RecordedRequest& request) {
        // Comes before the handler, so an attempt is not redeemed and a token not rotated, and the
        // client can repeat the same request later.
        if (scenario.pairing_fault == PairingFault::ServerError) return error_answer(500, "unavailable");
        ScriptedAnswer answer = (this->*protocol)(request);
        // Refusals pass through unaltered; a cut or malformed body is a fault of success answers
        // alone.
        if (answer.status != 200) return answer;
        // Half of the body's bytes, rounded down. By now the attempt is redeemed or the token
        // rotated, so the client has lost an answer the service counts as given.
        if (scenario.pairing_fault == PairingFault::CutAnswer) answer.cut_after = answer.body.size() / 2;
        // The last byte of a dumped object is its closing brace, so what remains is JSON that
        // never ends, under a status of 200.
        if (scenario.pairing_fault == PairingFault::MalformedAnswer) answer.body.pop_back();
        return answer;
    }

    ScriptedAnswer pairing_start(const RecordedRequest& request) {
        const auto json = read_body(request.body, {"protocol", "deviceName", "platform", "clientVersion",
                                                   "verifierCommitment", "devicePublicKey"});
        if (!json || (*json)["protocol"] != kPairingProtocol || (*json)["deviceName"] != kDeviceName ||
            (*json)["platform"] != kPlatform || (*json)["clientVersion"] != kClientVersion) {
            return refused();
        }
        const std::string commitment = (*json)["verifierCommitment"].get<std::string>();
        const auto key =
            decode_base64((*json)["devicePublicKey"].get<std::string>(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
        // The 64 characters are a SHA-256 digest in hex. Upper case is refused because
        // pairing_redeem compares the text with what lowercase_hex writes, and the two would never
        // be equal.
        const bool hex =
            commitment.size() == 64 && commitment.find_first_not_of("0123456789abcdef") == std::string::npos;
        if (!hex || !key || key->size() != crypto_sign_PUBLICKEYBYTES) return refused();

        PairingAttempt attempt{commitment, {}, random_text(""), confirmation_code()};
        std::copy(key->begin(), key->end(), attempt.device_key.begin());
        const std::string request_id = random_text(kPairingRequestIdPrefix);
        // The code and the challenge are copied out here because the attempt is moved into the map
        // before the answer is built.
        const std::string code = attempt.confirmation_code;
        const std::string challenge = attempt.server_challenge;
        pairing_attempts[request_id] = std::move(attempt);
        latest_pairing = request_id;
        return json_answer(200, Json{{"requestId", request_id},
                                     {"approvalPath", std::string(kPairingApprovalPagePath) + "?request=" + request_id},
                                     {"confirmationCode", code},
                                     {"serverChallenge", challenge},
                                     {"expiresAt", "2031-05-04T10:10:00Z"}});
    }

    ScriptedAnswer pairing_redeem(const RecordedRequest& request) {
        const auto json = read_body(request.body, {"requestId", "verifier", "challengeSignature"});
        if (!json) return refused();
        const auto found = pairing_attempts.find((*json)["requestId"].get<std::string>());
        if (found == pairing_attempts.end()) return error_answer(404, "unknown_request");
        PairingAttempt& attempt = found->second;
        if (attempt.redeemed) return error_answer(410, "already_redeemed");
        // Hashes the verifier and compares the digest in hex with the commitment from the start,
        // which shows that the same program began the attempt.
        if (lowercase_hex(sha256_of((*json)["verifier"].get<std::string>())) != attempt.verifier_commitment) {
            return refused();
        }
        const auto challenge = decode_base64(attempt.server_challenge, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
        if (!verifies((*json)["challengeSignature"].get<std::string>(), *challenge, attempt.device_key)) {
            return error_answer(401, "bad_signature");
        }
        // Last of the checks, so a pending answer also means that the proofs were right. It is 403
        // here, where the other connection answers 202, and the attempt stays open for another
        // try.
        if (!attempt.approved) return error_answer(403, "approval_pending");
        attempt.redeemed = true;
        return pairing_grant(attempt.device_key);
    }

    // A token that comes back after it was rotated away means two parties hold it: the device is
    // revoked, its current token with it.
    ScriptedAnswer pairing_refresh(const RecordedRequest& request) {
        // Refused before the body is read, so the token is neither rotated nor marked spent.
        if (scenario.pairing_fault == PairingFault::RefreshRefused) return error_answer(401, "refresh_refused");
        const auto json = read_body(request.body, {"refreshToken", "refreshSignature"});
        if (!json) return refused();
        const std::string token = (*json)["refreshToken"].get<std::string>();
        // Spent tokens are looked up first. Say R1 was refreshed into R2: when R1 comes again, R2
        // is removed, and the device's next refresh with R2 answers 401 "unknown_token".
        if (const auto spent = spent_pairing_tokens.find(token); spent != spent_pairing_tokens.end()) {
            // Compares device keys, so all live refresh tokens of that device go, and those of
            // other devices stay.
            std::erase_if(paired_devices, [&](const auto& device) { return device.second == spent->second; });
            return error_answer(401, "token_reused");
        }
        const auto found = paired_devices.find(token);
        if (found == paired_devices.end()) return error_answer(401, "unknown_token");
        // The device signs the raw SHA-256 digest of the token.
        if (!verifies((*json)["refreshSignature"].get<std::string>(), sha256_of(token), found->second)) {
            return error_answer(401, "bad_signature");
        }
        const PublicKey key = found->second;
        paired_devices.erase(found);
        // This record is what lets the check above tell a reused token from one that was never
        // issued. Both answer 401, with different codes.
        spent_pairing_tokens[token] = key;
        return pairing_grant(key);
    }

    // --- device pairing conversation ---

    bool pairing_authorized(const RecordedRequest& request) const {
        const std::string value = header(request, "Authorization");
        constexpr std::string_view kScheme = "Bearer ";
        // The value must be longer than the scheme, so "Bearer " with nothing behind it is
        // refused. The scheme is compared exactly, letter case included.
        if (value.size() <= kScheme.size() || value.compare(0, kScheme.size(), kScheme) != 0) return false;
        return std::find(pairing_access_tokens.begin(), pairing_access_tokens.end(), value.substr(kScheme.size())) !=
               pairing_access_tokens.end();
    }

    static bool is_pairing_media_type(std::string_view type) {
        // An exact list, so a type with a parameter such as "text/plain; charset=utf-8" is
        // refused.
        constexpr std::array<std::string_view, 12> kTypes{"text/csv",   "image/png",  "image/gif",  "audio/mp4",
                                                          "audio/ogg",  "audio/wav",  "image/jpeg", "image/webp",
                                                          "text/plain", "audio/webm", "audio/mpeg", "application/pdf"};
        return std::find(kTypes.begin(), kTypes.end(), type) != kTypes.end();
    }

    ScriptedAnswer pairing_upload(const RecordedRequest& request) {
        if (!pairing_authorized(request)) return error_answer(401, "unauthorized");
        // Comes after the token check, so a bad token gets 401 whatever the scenario. It applies
        // to each upload, where the other connection's scenario affects a first attempt.
        if (scenario.pairing_upload_status != 0) return error_answer(scenario.pairing_upload_status, "unavailable");
        const std::string type = header(request, "X-Vorn-Media-Type");
        // Names travel as unpadded base64url, which lets a header carry letters outside ASCII. A
        // missing header decodes to an empty name and is refused below.
        const auto name = decode_base64(header(request, "X-Vorn-Media-Name"), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
        if (header(request, "Accept") != "application/json" ||
            header(request, "Content-Type") != "application/octet-stream" || !is_pairing_media_type(type) || !name ||
            name->empty() || !is_message_id(header(request, "X-Vorn-Client-Upload-Id")) || request.body.empty() ||
            request.body.size() > 10 * 1024 * 1024) {
            return refused();
        }
        // rfind from position 0 can match at the start alone, so it works as a prefix test. What
        // is neither image nor audio, a PDF or a CSV for instance, is a document.
        const std::string kind = type.rfind("image/", 0) == 0   ? "image"
                                 : type.rfind("audio/", 0) == 0 ? "audio"
                                                                : "document";
        // 18 bytes give 24 characters, 32 with the prefix. A new id is drawn for each upload: the
        // client's upload id is checked for its form but not remembered here, so a retry makes
        // another asset.
        const std::string public_id = random_text(kMediaIdPrefix, 18);
        pairing_asset_names[public_id] = *name;
        return json_answer(200, Json{{"asset", Json{{"publicId", public_id},
                                                    {"name", *name},
                                                    {"mimeType", type},
                                                    {"sizeBytes", request.body.size()},
                                                    {"kind", kind},
                                                    {"status", "ready"}}}});
    }

    // The reply's events, as the scenario bends them.
    std::string pairing_reply_stream(const std::string& id, const std::string& reply) const {
        // Events are joined into one text and not into pieces, so the whole reply goes out as a
        // plain body. Order matters to the reader: accepted, thinking, the chunks, then done.
        const auto line = [](const Json& event) { return "data: " + event.dump() + "\n\n"; };
        std::string stream;
        if (scenario.pairing_chat_fault == PairingChatFault::CommentLine) stream += ": keep-alive\n\n";
        const std::string accepted = line(Json{{"type", "status"}, {"phase", "accepted"}});
        // The first six characters are "data: "; cutting them off and putting "data:" in front
        // leaves the event the same but for the missing blank.
        stream +=
            scenario.pairing_chat_fault == PairingChatFault::DataWithoutBlank ? "data:" + accepted.substr(6) : accepted;
        stream += line(Json{{"type", "status"}, {"phase", "thinking"}});
        if (scenario.pairing_chat_fault == PairingChatFault::ErrorEvent) {
            // Ends the stream there, with no chunk and no done event after it.
            return stream + line(Json{{"type", "error"}, {"code", "temporarily_unavailable"}});
        }
        bool first = true;
        for (const std::string& chunk : pairing_chunks_of(reply)) {
            Json event{{"type", "chunk"}, {"content", chunk}};
            if (first && scenario.pairing_chat_fault == PairingChatFault::UnknownMember) event["index"] = 0;
            first = false;
            stream += line(event);
        }
        // Written by hand because dump would throw on such a byte. It comes after the reply's good
        // chunks, so the reader has already accepted text when it meets it.
        if (scenario.pairing_chat_fault == PairingChatFault::NonUtf8) {
            stream += "data: {\"type\":\"chunk\",\"content\":\"\xff\"}\n\n";
        }
        // The other id is well formed, so a reader has to compare it with its own and cannot
        // refuse it on shape.
        const std::string done_id = scenario.pairing_chat_fault == PairingChatFault::DoneForAnotherId
                                        ? "00000000-0000-4000-8000-000000000000"
                                        : id;
        return stream + line(Json{{"type", "done"}, {"clientMessageId", done_id}});
    }

    ScriptedAnswer pairing_chat(const RecordedRequest& request) {
        if (!pairing_authorized(request)) return error_answer(401, "unauthorized");
        if (header(request, "Accept") != "text/event-stream") return error_answer(406, "not_acceptable");
        // Bad JSON gives a discarded value, which is not an object and is refused below. The
        // object test stands before the value() calls, which throw on anything else.
        const Json body = Json::parse(request.body, nullptr, false);
        const bool with_files = body.is_object() && body.contains("attachmentIds");
        // The count closes the object: two keys, or three with attachments. An absent key reads as
        // null, which is not a string, so an unknown key in its place is refused as well.
        if (header(request, "Content-Type") != "application/json" || !body.is_object() ||
            body.size() != (with_files ? 3U : 2U) || !body.value("content", Json()).is_string() ||
            !body.value("clientMessageId", Json()).is_string()) {
            return refused();
        }
        std::vector<std::string> names;
        if (with_files) {
            if (!body["attachmentIds"].is_array()) return refused();
            for (const Json& id : body["attachmentIds"]) {
                // An id that is not text is treated as one that was not found, and one unknown id
                // refuses the whole message.
                const auto found =
                    id.is_string() ? pairing_asset_names.find(id.get<std::string>()) : pairing_asset_names.end();
                if (found == pairing_asset_names.end()) return refused();
                names.push_back(found->second);
            }
        }
        const std::string id = body["clientMessageId"].get<std::string>();
        // insert both tests for a repeat and records the id. It stands last so that a message
        // refused for another reason can be sent again under the same id; a badly formed id is not
        // recorded.
        if (!is_message_id(id) || !pairing_message_ids.insert(id).second) return refused();

        ScriptedAnswer answer;
        answer.headers = {{"Content-Type", "text/event-stream; charset=utf-8"}};
        answer.body = pairing_reply_stream(id, reply_to(body["content"].get<std::string>(), names));
        return answer;
    }

    ScriptedAnswer context_timeline(const RecordedRequest& request) const {
        if (!pairing_authorized(request)) return error_answer(401, "unauthorized");
        Json entries = Json::array();
        for (const RecentTask& task : recent_work) {
            // At most three entries, the first of the list. They come from the same recent work as
            // timeline, but leave out the handoff id that archiving needs.
            if (entries.size() == 3) break;
            entries.push_back(Json{{"title", task.title},
                                   {"originChannel", task.originChannel},
                                   {"approvalState", task.approvalState},
                                   {"updatedAt", task.updatedAt},
                                   {"expiresAt", task.expiresAt}});
        }
        return json_answer(200, Json{{"protocol", kPairingProtocol},
                                     {"continuity", Json{{"mode", "metadata"}, {"entries", entries}}}});
    }

    // --- conversation ---

    bool authorized(const RecordedRequest& request) const {
        const std::string value = header(request, "Authorization");
        constexpr std::string_view kScheme = "Bearer ";
        if (value.size() <= kScheme.size() || value.compare(0, kScheme.size(), kScheme) != 0) return false;
        return std::find(access_tokens.begin(), access_tokens.end(), value.substr(kScheme.size())) !=
               access_tokens.end();
    }

    void remember(std::string role, std::string content) {
        transcript.push_back({next_message_id++, std::move(role), std::move(content), now_text()});
    }

    // The names of the files a chat request carries; none when one of them cannot be taken.
    std::optional<std::vector<std::string>> attachment_names(const Json& body) const {
        // Names are gathered as inline documents, inline images, then uploaded files, whatever
        // order the keys have in the body, and the reply lists them that way.
        std::vector<std::string> names;
        for (const char* key : {"inlineDocuments", "inlineImages"}) {
            if (!body.contains(key)) continue;
            if (!body[key].is_array()) return std::nullopt;
            for (const Json& file : body[key]) {
                // The file's bytes are decoded just to see that they are base64, and then dropped.
                // This is the padded standard alphabet, unlike the names in the upload headers.
                if (!file.is_object() || !file.value("name", Json()).is_string() ||
                    !file.value("bytesBase64", Json()).is_string() ||
                    !decode_base64(file["bytesBase64"].get<std::string>(), sodium_base64_VARIANT_ORIGINAL)) {
                    return std::nullopt;
                }
                names.push_back(file["name"].get<std::string>());
            }
        }
        if (body.contains("attachmentIds")) {
            if (!body["attachmentIds"].is_array()) return std::nullopt;
            for (const Json& id : body["attachmentIds"]) {
                if (!id.is_string()) return std::nullopt;
                const auto found = names_by_public_id.find(id.get<std::string>());
                if (found == names_by_public_id.end()) return std::nullopt;
                names.push_back(found->second);
            }
        }
        return names;
    }

    static std::string reply_to(const std::string& content, const std::vector<std::string>& names) {
        // Built from the request alone, so a test can foretell it: "oi" with a.txt and b.txt gives
        // "Recebi: oi", then on a new line "Anexos: a.txt, b.txt".
        std::string reply = content.empty() ? "Recebi seus anexos." : "Recebi: " + content;
        for (std::size_t i = 0; i < names.size(); ++i) reply += (i == 0 ? "\nAnexos: " : ", ") + names[i];
        return reply;
    }

    ScriptedAnswer chat(const RecordedRequest& request) {
        if (!authorized(request)) return error_answer(401, "unauthorized");
        if (scenario.server_error != 0) return error_answer(scenario.server_error, "unavailable");
        const Json body = Json::parse(request.body, nullptr, false);
        // Further keys are let through here, unlike in pairing_chat, where the number of keys is
        // fixed.
        if (!body.is_object() || !body.value("content", Json()).is_string() ||
            !body.value("clientMessageId", Json()).is_string()) {
            return refused();
        }
        const std::string id = body["clientMessageId"].get<std::string>();
        const auto names = attachment_names(body);
        // An id is refused once it has an entry, even a failed one, so a client has to look the
        // message up and cannot send it twice.
        if (!is_message_id(id) || !names || completions.count(id) != 0) return refused();

        const std::string content = body["content"].get<std::string>();
        const std::string reply = reply_to(content, *names);
        // The account is brought up to date before the stream is shaped. However the stream then
        // breaks, the reply is finished on this side, and the completion lookup and the history
        // can show it.
        remember("user", content);
        if (scenario.chat_fault == ChatFault::ErrorEvent) {
            // An entry without a reply is how the lookup tells "failed" from "not_found". The
            // transcript then keeps the user's message with no answer to it.
            completions[id] = std::nullopt;
        } else {
            completions[id] = reply;
            remember("assistant", reply);
        }

        ScriptedAnswer answer;
        answer.headers = {{"Content-Type", "text/event-stream"}};
        answer.delay = scenario.chat_head_delay;
        if (scenario.chat_fault == ChatFault::Oversized) {
            // About 140 KiB of chunks and never a done event.
            answer.pieces.push_back(event_piece(Json{{"type", "chunk"}, {"content", std::string(1000, 'x')}}));
            // Each event is 1037 bytes, 1000 of them content, so 140 rounds make 145180 bytes,
            // past the limit of 131072. The lookup still has the ordinary short reply.
            answer.rounds = 140;
            return answer;
        }
        answer.pieces.push_back(event_piece(Json{{"type", "status"}, {"phase", "thinking"}}));
        for (const std::string& chunk : chunks_of(reply)) {
            answer.pieces.push_back(event_piece(Json{{"type", "chunk"}, {"content", chunk}}));
        }
        switch (scenario.chat_fault) {
            case ChatFault::ErrorEvent:
                answer.pieces.push_back(event_piece(Json{{"type", "error"}, {"code", "temporarily_unavailable"}}));
                break;
            case ChatFault::DoneForAnotherId:
                answer.pieces.push_back(
                    event_piece(Json{{"type", "done"}, {"clientMessageId", "00000000-0000-4000-8000-000000000000"}}));
                break;
            case ChatFault::NoDoneEvent: break;
            // The stream is built whole, done event included, and the cut decides how much of it
            // arrives. With 80 bytes the client gets the 44 of the thinking event and 36 of the
            // first chunk's, which then breaks off inside its content.
            case ChatFault::CutAfterBytes: answer.cut_after = scenario.cut_after_bytes; [[fallthrough]];
            case ChatFault::None:
            // Has already returned above; it is listed so that the switch names each value of the
            // enumeration.
            case ChatFault::Oversized:
                answer.pieces.push_back(event_piece(Json{{"type", "done"}, {"clientMessageId", id}}));
                break;
        }
        return answer;
    }

    ScriptedAnswer completion(const RecordedRequest& request) {
        if (!authorized(request)) return error_answer(401, "unauthorized");
        if (scenario.server_error != 0) return error_answer(scenario.server_error, "unavailable");
        // Stands before the lookup, so even a message that was never received, or one that failed,
        // is said to be pending.
        if (scenario.lookup == LookupBehaviour::AlwaysPending) return json_answer(200, Json{{"status", "pending"}});
        // Without the query value the id is empty, and no entry has that key because chat checks
        // ids, so the answer is "not_found".
        const auto found = completions.find(query_value(request.target, "clientMessageId"));
        if (found == completions.end()) return json_answer(200, Json{{"status", "not_found"}});
        if (!found->second) return json_answer(200, Json{{"status", "failed"}});
        return json_answer(200, Json{{"status", "completed"}, {"content", *found->second}});
    }

    ScriptedAnswer history(const RecordedRequest& request) const {
        if (!authorized(request)) return error_answer(401, "unauthorized");
        if (scenario.server_error != 0) return error_answer(scenario.server_error, "unavailable");
        Json messages = Json::array();
        // Skips the oldest entries: 53 messages start at index 3. The comparison comes first
        // because the sizes are unsigned, and 10 - 50 would wrap round to a huge index.
        const std::size_t first = transcript.size() > kHistoryLimit ? transcript.size() - kHistoryLimit : 0;
        for (std::size_t i = first; i < transcript.size(); ++i) {
            const HistoryEntry& entry = transcript[i];
            messages.push_back(Json{
                {"id", entry.id}, {"role", entry.role}, {"content", entry.content}, {"createdAt", entry.createdAt}});
        }
        return json_answer(200, Json{{"messages", messages}});
    }

    ScriptedAnswer upload(const RecordedRequest& request) {
        if (!authorized(request)) return error_answer(401, "unauthorized");
        if (scenario.server_error != 0) return error_answer(scenario.server_error, "unavailable");
        const std::string type = header(request, "X-Vorn-Media-Type");
        const auto name = decode_base64(header(request, "X-Vorn-Media-Name"), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
        const std::string upload_id = header(request, "X-Vorn-Client-Upload-Id");
        if (header(request, "Content-Type") != "application/octet-stream" || type.empty() || !name || name->empty() ||
            !is_message_id(upload_id) || request.body.empty()) {
            return refused();
        }
        // The count goes up first, whatever the scenario, so an id already tried does not fail
        // when a scenario is set later. A request refused above is not counted as an attempt.
        if (++upload_attempts[upload_id] == 1 && scenario.flaky_upload_status != 0) {
            return error_answer(scenario.flaky_upload_status, "unavailable");
        }
        // A repeat with the same upload id answers the asset of the first success, even if the
        // bytes or the name differ this time.
        auto found = assets_by_upload_id.find(upload_id);
        if (found == assets_by_upload_id.end()) {
            const std::string kind = type.rfind("image/", 0) == 0   ? "image"
                                     : type.rfind("audio/", 0) == 0 ? "audio"
                                                                    : "document";
            const std::string public_id = random_text(kMediaIdPrefix, 18);
            // Read by attachment_names when a chat message refers to the file by its public id.
            names_by_public_id[public_id] = *name;
            found = assets_by_upload_id
                        .emplace(upload_id, Json{{"publicId", public_id},
                                                 {"name", *name},
                                                 {"mimeType", type},
                                                 {"sizeBytes", request.body.size()},
                                                 {"kind", kind},
                                                 {"status", "ready"}})
                        .first;
        }
        return json_answer(200, Json{{"asset", found->second}});
    }

    // --- the account's activity: recent work, inbox and proactive notices ---

    struct Notice {
        // The part that notices() hands to tests; the creation time and the receipt stay in here.
        NoticeRecord record;
        std::string createdAt;
        std::string receipt;  // of the latest claim; empty once acknowledged
    };

    std::vector<RecentTask> recent_work{
        {101, "Revisar o contrato de aluguel", "web", "none", "2031-05-03T18:20:00Z", "2031-05-10T18:20:00Z"},
        {102, "Agendar a consulta de retorno", "whatsapp", "pending", "2031-05-04T09:05:00Z", "2031-05-11T09:05:00Z"},
    };
    std::int64_t pending_questions = 1;
    std::vector<InboxTask> inbox_tasks{
        {7, "Resumo semanal", "completed", "2031-05-02T08:00:00Z", "2031-05-02T08:03:00Z"},
        {8, "Comparar orçamentos", "running", "2031-05-04T10:00:00Z", ""},
    };
    std::vector<Notice> notices;

    // A success answer, or under the oversized scenario the same JSON padded one byte past `limit`.
    ScriptedAnswer activity_answer(const Json& body, std::size_t limit) const {
        ScriptedAnswer answer = json_answer(200, body);
        // Trailing blanks are allowed after JSON, so nothing but the size is wrong. For an archive
        // answer of 21 bytes and a limit of 1024 it adds 1004 blanks, 1025 in all. A body already
        // past the limit is left alone, as the subtraction would wrap.
        if (scenario.oversized_activity && answer.body.size() <= limit)
            answer.body.append(limit + 1 - answer.body.size(), ' ');
        return answer;
    }

    std::string raise_notice(std::string title, std::string privacy) {
        Notice notice;
        notice.record.eventId = random_text(kProactiveEventIdPrefix, 24);
        notice.record.title = std::move(title);
        notice.record.privacy = std::move(privacy);
        // The order carries meaning: notice_event offers the first id as "snooze" and the second
        // as "dismiss", and reads both without checking the size.
        notice.record.actionIds = {random_text(kProactiveActionIdPrefix, 18),
                                   random_text(kProactiveActionIdPrefix, 18)};
        notice.record.status = "delivered";
        notice.createdAt = now_text();
        notices.push_back(notice);
        return notice.record.eventId;
    }

    static Json notice_event(const Notice& notice) {
        const auto action = [](const std::string& id, std::string_view kind, std::string_view label) {
            return Json{{"actionId", id},
                        {"kind", kind},
                        {"label", label},
                        {"riskLevel", "low"},
                        {"requiresConfirmation", false},
                        {"expiresAt", "2031-06-01T00:00:00Z"}};
        };
        const NoticeRecord& r = notice.record;
        return Json{{"contractVersion", 1},
                    {"eventId", r.eventId},
                    {"type", "reminder"},
                    {"title", r.title},
                    {"body", "Detalhes: " + r.title},
                    {"priority", "normal"},
                    {"createdAt", notice.createdAt},
                    {"expiresAt", "2031-06-01T00:00:00Z"},
                    {"source", "agent"},
                    {"notificationPrivacy", r.privacy},
                    {"status", r.status},
                    {"availableActions", Json::array({action(r.actionIds[0], "snooze", "Adiar"),
                                                      action(r.actionIds[1], "dismiss", "Dispensar")})}};
    }

    Notice* notice_by_id(const std::string& event_id) {
        // The pointer leads into a vector, so it is good until a notice is added or the list is
        // cleared. Handlers use it within one locked call and do not keep it.
        const auto found =
            std::find_if(notices.begin(), notices.end(), [&](const Notice& n) { return n.record.eventId == event_id; });
        return found == notices.end() ? nullptr : &*found;
    }

    ScriptedAnswer timeline(const RecordedRequest& request) const {
        if (!authorized(request)) return error_answer(401, "unauthorized");
        Json entries = Json::array();
        for (const RecentTask& task : recent_work) {
            entries.push_back(Json{{"handoffId", task.handoffId},
                                   {"title", task.title},
                                   {"originChannel", task.originChannel},
                                   {"approvalState", task.approvalState},
                                   {"updatedAt", task.updatedAt},
                                   {"expiresAt", task.expiresAt}});
        }
        // The JSON library takes a braced list of pairs with text keys as an object, so the inner
        // braces make {"entries": [...]} inside "continuity".
        return activity_answer(Json{{"continuity", {{"entries", entries}}}}, kConnectionAnswerLimit);
    }

    ScriptedAnswer archive(const RecordedRequest& request) {
        if (!authorized(request)) return error_answer(401, "unauthorized");
        const Json body = Json::parse(request.body, nullptr, false);
        if (!body.is_object() || body.size() != 1 || !body.contains("handoffId") ||
            !body["handoffId"].is_number_integer()) {
            return refused();
        }
        const std::int64_t id = body["handoffId"].get<std::int64_t>();
        const auto found = std::find_if(recent_work.begin(), recent_work.end(),
                                        [id](const RecentTask& task) { return task.handoffId == id; });
        std::string_view status = "skipped";
        // An unknown handoff is no error: archiving the same one twice answers "archived" and then
        // "skipped", both with 200.
        if (found != recent_work.end()) {
            recent_work.erase(found);
            status = "archived";
        }
        return activity_answer(Json{{"status", status}}, kArchiveAnswerLimit);
    }

    ScriptedAnswer activity_inbox(const RecordedRequest& request) const {
        if (!authorized(request)) return error_answer(401, "unauthorized");
        Json tasks = Json::array();
        for (const InboxTask& task : inbox_tasks) {
            // A task still under way has an empty completion time, which goes out as null and not
            // as an empty text.
            tasks.push_back(Json{{"id", task.id},
                                 {"title", task.title},
                                 {"status", task.status},
                                 {"createdAt", task.createdAt},
                                 {"completedAt", task.completedAt.empty() ? Json() : Json(task.completedAt)}});
        }
        return activity_answer(Json{{"inbox", {{"pendingQuestions", pending_questions}, {"tasks", tasks}}}},
                               kConnectionAnswerLimit);
    }

    ScriptedAnswer claim(const RecordedRequest& request) {
        if (!authorized(request)) return error_answer(401, "unauthorized");
        Json claims = Json::array();
        for (Notice& notice : notices) {
            // Snoozed notices are still handed out. At most 25 go into one answer, from the oldest
            // on, so with 30 open ones the last five wait until some of the earlier are
            // acknowledged or dismissed.
            if (notice.record.acknowledged || notice.record.status == "dismissed" || claims.size() == 25) continue;
            // Each claim draws a new receipt and forgets the one before, so a notice claimed twice
            // can be acknowledged with the second token alone.
            notice.receipt = random_text(kReceiptTokenPrefix);
            claims.push_back(Json{{"event", notice_event(notice)}, {"receiptToken", notice.receipt}});
        }
        if (scenario.notice_fault == NoticeFault::MalformedLastClaim && !claims.empty()) {
            // Shortens the copy in the answer, not the stored receipt, from 53 characters to 52. A
            // client that sends it back anyway is told that nothing was acknowledged.
            std::string token = claims.back()["receiptToken"].get<std::string>();
            token.pop_back();
            claims.back()["receiptToken"] = token;
        }
        return activity_answer(Json{{"protocol", "tavra-proactive-v1"}, {"claims", claims}}, kConnectionAnswerLimit);
    }

    ScriptedAnswer acknowledge(const RecordedRequest& request) {
        if (!authorized(request)) return error_answer(401, "unauthorized");
        const auto json = read_body(request.body, {"eventId", "receiptToken"});
        if (!json) return refused();
        if (scenario.notice_fault == NoticeFault::AckFails) return error_answer(500, "unavailable");
        Notice* notice = notice_by_id((*json)["eventId"].get<std::string>());
        // The null test guards what follows it. The test for an empty receipt matters too: a
        // notice that was never claimed has none, and an empty token in the request would
        // otherwise match it.
        const bool acknowledged = scenario.notice_fault != NoticeFault::AckRefused && notice &&
                                  !notice->receipt.empty() && (*json)["receiptToken"] == notice->receipt;
        if (acknowledged) {
            notice->record.acknowledged = true;
            // Makes a receipt good for one use: the same acknowledgement sent again answers false.
            notice->receipt.clear();
        }
        return json_answer(200, Json{{"acknowledged", acknowledged}});
    }

    ScriptedAnswer notice_inbox(const RecordedRequest& request) const {
        if (!authorized(request)) return error_answer(401, "unauthorized");
        Json events = Json::array();
        for (const Notice& notice : notices) {
            // Acknowledged and snoozed notices stay in the inbox; dismissing is what takes one
            // out, while claim also leaves out the acknowledged.
            if (notice.record.status != "dismissed") events.push_back(notice_event(notice));
        }
        return activity_answer(Json{{"protocol", "tavra-proactive-v1"}, {"events", events}}, kConnectionAnswerLimit);
    }

    ScriptedAnswer notice_action(const RecordedRequest& request) {
        if (!authorized(request)) return error_answer(401, "unauthorized");
        const auto json = read_body(request.body, {"eventId", "actionId", "action"});
        if (!json) return refused();
        Notice* notice = notice_by_id((*json)["eventId"].get<std::string>());
        const std::string action = (*json)["action"].get<std::string>();
        const std::vector<std::string>* ids = notice ? &notice->record.actionIds : nullptr;
        // The null test stands first because `ids` is null exactly when the notice is. A snoozed
        // notice can still be dismissed, but a dismissed one takes no further action. A refused
        // action answers 200 with "applied" false.
        const bool applied = notice && notice->record.status != "dismissed" &&
                             (action == "snooze" || action == "dismiss") &&
                             std::find(ids->begin(), ids->end(), (*json)["actionId"].get<std::string>()) != ids->end();
        if (applied) notice->record.status = action == "snooze" ? "snoozed" : "dismissed";
        return activity_answer(Json{{"applied", applied}}, kConnectionAnswerLimit);
    }

    // --- releases ---

    ScriptedAnswer release_check(const RecordedRequest&) const {
        ScriptedAnswer answer;
        if (scenario.update == UpdateOffer::ServerError) return error_answer(500, "unavailable");
        // A scenario alone offers nothing: until publish_release has been called there is no
        // update, whatever the scenario says short of a server error.
        if (scenario.update == UpdateOffer::None || !release) {
            answer.status = 204;
            return answer;
        }
        // A copy, since the scenarios below change what is sent while the published release stays
        // as it is.
        std::string signature = release->signature;
        if (scenario.update == UpdateOffer::Unsigned) signature.clear();
        if (scenario.update == UpdateOffer::OtherKey) signature = signature_by_another_key(release->package);
        // One patch step below the running 2.4.19. The package and its signature stay those of the
        // published release, so the version is the only thing that marks the offer as old.
        const std::string version = scenario.update == UpdateOffer::Older ? "2.4.18" : release->version;
        // The signature file, itself several lines of text, is encoded once more as a whole so
        // that it fits in one JSON value. An empty one is sent as an empty text.
        const Json platform{{"url", "https://" + std::string(kAuthorizationHost) + std::string(kPackagePath)},
                            {"signature", signature.empty() ? std::string() : base64_standard(signature)}};
        return json_answer(200, Json{{"version", "v" + version},
                                     {"notes", release->notes},
                                     {"pub_date", now_text()},
                                     {"platforms", Json{{kReleasePlatformKey, platform}}}});
    }

    ScriptedAnswer package(const RecordedRequest&) const {
        ScriptedAnswer answer;
        if (!release) return error_answer(404, "not_found");
        answer.headers = {{"Content-Type", "application/octet-stream"}};
        switch (scenario.update) {
            case UpdateOffer::TamperedPackage:
                answer.body = release->package;
                // Flipping the lowest bit always changes the byte and keeps the length, so the
                // size gives nothing away. release_check still sends the signature of the
                // untouched package.
                if (!answer.body.empty()) answer.body.back() = static_cast<char>(answer.body.back() ^ 1);
                return answer;
            case UpdateOffer::OversizedPackage:
                answer.pieces.push_back({std::string(1024 * 1024, 'x'), std::chrono::milliseconds(0)});
                // 257 rounds of 1 MiB end one MiB past the 256 MiB mark. Repeating one piece
                // avoids holding the whole body in memory.
                answer.rounds = 257;
                return answer;
            case UpdateOffer::SlowDownload: {
                // At most 16 pieces: 1600 bytes give a piece of 101, so 15 full ones and a last of
                // 85. At a quarter second each, the download lasts about four seconds whatever the
                // package's size. An empty package gives no pieces.
                const std::size_t piece = std::max<std::size_t>(1, release->package.size() / 16 + 1);
                for (std::size_t at = 0; at < release->package.size(); at += piece) {
                    answer.pieces.push_back({release->package.substr(at, piece), std::chrono::milliseconds(250)});
                }
                return answer;
            }
            default: answer.body = release->package; return answer;
        }
    }
};

ServiceSimulator::ServiceSimulator(int port) : state_(std::make_unique<State>()) {
    // Comes before anything that draws random bytes or checks a signature, the seeded notices
    // below included. libsodium answers 1 when it was already started, so only a negative result
    // is a failure.
    if (sodium_init() < 0) throw std::runtime_error("service simulator: libsodium does not start");
    http_ = std::make_unique<test::TestHttpsService>(test::ServerCertificate::SignedByTestCa, port);

    const auto route = [this](const char* method, std::string_view path, State::Handler handler) {
        // Holds a bare pointer to the state, which the destructor keeps alive until the server is
        // gone. The path is a view, so the routes must be given constants that live as long as the
        // program.
        const auto respond = [state = state_.get(), handler, path](const RecordedRequest& request) {
            // Before the lock, so that a held request does not stop the others or the test itself.
            // It also means that a held request sees whatever the test changes in the meantime.
            state->arrive(path);
            ScriptedAnswer answer;
            std::function<void(std::string_view)> log;
            {
                // One lock around the whole handler makes requests take effect one after another,
                // so of two refreshes with the same token only one can succeed.
                std::lock_guard lock(state->mutex);
                try {
                    // The bend is used up even when the handler or the rewrite throws. Changes a
                    // handler made before it threw are kept as well.
                    answer = state->answer_bent(state->take_bend(path), handler, request);
                } catch (...) {
                    answer = refused();  // a body whose values have the wrong kinds
                }
                // The handler has run by now, so what it changed stays changed and the client
                // cannot tell whether its request counted. The first request on a connection is
                // answered as usual.
                if (state->scenario.drop_on_reused_connection && request.earlier_on_connection > 0) {
                    answer.drop_connection = true;
                }
                // Copied out so that the log function runs without the lock and may call the
                // simulator's own methods.
                log = state->log;
            }
            if (log) {
                // The path goes in without its query, which keeps request ids and states out of
                // the log. A line reads like "POST /api/desktop/v2/chat/stream 200".
                log(request.method + " " + path_of(request.target) + " " +
                    (answer.drop_connection ? std::string("dropped") : std::to_string(answer.status)));
            }
            // Waits with the answer already made and the lock given up, so a test can see the
            // account changed while the client has heard nothing.
            state->hold_answer(path);
            return answer;
        };
        http_->respond(method, std::string(path), respond);
    };
    // A member function fits the Handler type because std::function passes its first argument, the
    // State, as the object to call it on.
    route("POST", kStartPath, &State::start);
    route("GET", kApprovalPagePath, &State::approval_page);
    route("POST", kApprovedPath, &State::complete_approved);
    route("POST", kCompletePath, &State::complete);
    route("POST", kRefreshPath, &State::refresh);
    route("POST", kChatPath, &State::chat);
    route("GET", kCompletionPath, &State::completion);
    route("GET", kHistoryPath, &State::history);
    route("POST", kUploadPath, &State::upload);

    // The account's activity.
    route("GET", kTimelinePath, &State::timeline);
    route("POST", kArchivePath, &State::archive);
    route("GET", kActivityInboxPath, &State::activity_inbox);
    route("GET", kClaimPath, &State::claim);
    route("POST", kAckPath, &State::acknowledge);
    route("GET", kNoticeInboxPath, &State::notice_inbox);
    route("POST", kNoticeActionPath, &State::notice_action);
    // Two notices with different privacy from the start, so a claim has something to hand out
    // before a test raises any. clear_notices removes these as well.
    state_->raise_notice("Sua pesquisa de preços terminou", "safe_summary");
    state_->raise_notice("Lembrete da consulta", "generic");

    // Releases.
    route("GET", kReleasePath, &State::release_check);
    route("GET", kPackagePath, &State::package);

    // The device pairing connection.
    route("POST", kPairingStartPath, [](State& state, const RecordedRequest& request) {
        // Start, redeem and refresh go through pairing_answer, which lays the scenario's pairing
        // fault over them. Upload, chat and timeline are registered directly, and that fault does
        // not reach them.
        return state.pairing_answer(&State::pairing_start, request);
    });
    route("POST", kPairingRedeemPath, [](State& state, const RecordedRequest& request) {
        return state.pairing_answer(&State::pairing_redeem, request);
    });
    route("POST", kPairingRefreshPath, [](State& state, const RecordedRequest& request) {
        return state.pairing_answer(&State::pairing_refresh, request);
    });
    route("POST", kPairingUploadPath, &State::pairing_upload);
    route("POST", kPairingChatPath, &State::pairing_chat);
    route("GET", kContextTimelinePath, &State::context_timeline);
}

ServiceSimulator::~ServiceSimulator() {
    // Wakes requests and answers still held. Nothing else would wake them once the tests are over,
    // and the server's threads would stay stuck in the wait.
    state_->stop_holding();
    http_.reset();  // its threads call into the state
}

int ServiceSimulator::port() const { return http_->port(); }

core::HttpRouting ServiceSimulator::routing() const {
    // Both host names are passed, since the two connections speak to different hosts and this one
    // server plays both.
    return http_->routing({std::string(kAuthorizationHost), std::string(kPairingHost)});
}

test::TestHttpsService& ServiceSimulator::http() { return *http_; }

// Takes hold with the next request to reach its handler, including one held on arrival before the
// change. The account, its tokens and queued bends stay as they are.
void ServiceSimulator::use_scenario(const Scenario& scenario) {
    std::lock_guard lock(state_->mutex);
    state_->scenario = scenario;
}

void ServiceSimulator::set_log(std::function<void(std::string_view line)> log) {
    std::lock_guard lock(state_->mutex);
    state_->log = std::move(log);
}

void ServiceSimulator::answer_next(std::string_view path, test::ScriptedAnswer answer) {
    std::lock_guard lock(state_->mutex);
    // Shares one queue by path with rewrite_next, so mixed calls are used up in the order they
    // were made, one for each request. The path must be the route's own, without a query.
    state_->bends[std::string(path)].push_back(Bend{std::move(answer), {}});
}

void ServiceSimulator::rewrite_next(std::string_view path,
                                    std::function<test::ScriptedAnswer(test::ScriptedAnswer)> rewrite) {
    std::lock_guard lock(state_->mutex);
    // The function gets the answer after the handler has done its work, so a token it hides from
    // the client has still been issued.
    state_->bends[std::string(path)].push_back(Bend{std::nullopt, std::move(rewrite)});
}

// Stops requests before they are handled: the account does not change until the release.
void ServiceSimulator::hold(std::string_view path) { state_->set_held(state_->held, path, true); }

void ServiceSimulator::release(std::string_view path) { state_->set_held(state_->held, path, false); }

// Stops answers after the handler: the account has changed, and the client is still waiting. Both
// kinds of hold can be set on one path at once.
void ServiceSimulator::hold_answers(std::string_view path) { state_->set_held(state_->answers_held, path, true); }

void ServiceSimulator::release_answers(std::string_view path) { state_->set_held(state_->answers_held, path, false); }

// Does what opening the approval page does, for the newest attempt only. False means there is none
// yet or it has been redeemed; approving one already approved gives true.
bool ServiceSimulator::approve_latest() {
    std::lock_guard lock(state_->mutex);
    const auto found = state_->attempts.find(state_->latest);
    if (found == state_->attempts.end() || found->second.redeemed) return false;
    found->second.approved = true;
    return true;
}

std::string ServiceSimulator::latest_request_id() const {
    std::lock_guard lock(state_->mutex);
    return state_->latest;
}

std::string ServiceSimulator::latest_state() const {
    std::lock_guard lock(state_->mutex);
    // The state is copied under the lock. Before the first start there is no attempt, and the
    // answer is empty.
    const Attempt* attempt = state_->latest_attempt();
    return attempt ? attempt->state : std::string();
}

std::string ServiceSimulator::latest_approval_path() const {
    std::lock_guard lock(state_->mutex);
    const Attempt* attempt = state_->latest_attempt();
    return attempt ? approval_path(state_->latest, attempt->state) : std::string();
}

PublicKey ServiceSimulator::latest_device_key() const {
    std::lock_guard lock(state_->mutex);
    const Attempt* attempt = state_->latest_attempt();
    // Zeroed before the first start, so a test has to know that an attempt was made before it
    // compares keys.
    return attempt ? attempt->device_key : PublicKey{};
}

std::optional<std::string> ServiceSimulator::callback_link_for_latest() const {
    std::lock_guard lock(state_->mutex);
    const auto found = state_->attempts.find(state_->latest);
    // The link is built whether or not the attempt is approved or redeemed. A test can therefore
    // deliver it early or late and see how the program takes it.
    if (found == state_->attempts.end()) return std::nullopt;
    return std::string(kCallbackLink) + "?request=" + state_->latest + "&state=" + found->second.state +
           "&code=" + found->second.code;
}

void ServiceSimulator::publish_release(PublishedRelease release) {
    std::lock_guard lock(state_->mutex);
    // Replaces the release for both routes at once, under the lock, so a check answer does not mix
    // two releases.
    state_->release = std::move(release);
}

void ServiceSimulator::grant_scopes(std::vector<std::string> scopes) {
    std::lock_guard lock(state_->mutex);
    state_->scopes = std::move(scopes);
}

// Makes the service know a token it did not issue, as for a program that starts with saved
// credentials. Tokens already accepted stay valid, and this one is not added to the issued
// secrets.
void ServiceSimulator::accept_refresh_token(const std::string& refresh_token, const PublicKey& device_key) {
    std::lock_guard lock(state_->mutex);
    state_->connections[refresh_token] = device_key;
    state_->latest_refresh_token = refresh_token;
}

std::string ServiceSimulator::current_refresh_token() const {
    std::lock_guard lock(state_->mutex);
    return state_->latest_refresh_token;
}

std::string ServiceSimulator::latest_pairing_request_id() const {
    std::lock_guard lock(state_->mutex);
    return state_->latest_pairing;
}

std::string ServiceSimulator::latest_pairing_code() const {
    std::lock_guard lock(state_->mutex);
    const auto found = state_->pairing_attempts.find(state_->latest_pairing);
    return found == state_->pairing_attempts.end() ? std::string() : found->second.confirmation_code;
}

bool ServiceSimulator::approve_pairing(std::string_view confirmation_code) {
    std::lock_guard lock(state_->mutex);
    for (auto& [request_id, attempt] : state_->pairing_attempts) {
        // Approves by the code the user would compare. Redeemed attempts are passed over, and an
        // unknown code changes nothing and gives false.
        if (attempt.confirmation_code == confirmation_code && !attempt.redeemed) {
            attempt.approved = true;
            return true;
        }
    }
    return false;
}

void ServiceSimulator::grant_pairing_scopes(std::vector<std::string> scopes) {
    std::lock_guard lock(state_->mutex);
    state_->pairing_scopes = std::move(scopes);
}

std::string ServiceSimulator::current_pairing_refresh_token() const {
    std::lock_guard lock(state_->mutex);
    return state_->latest_pairing_refresh_token;
}

bool ServiceSimulator::pairing_token_is_live(const std::string& refresh_token) const {
    std::lock_guard lock(state_->mutex);
    // True just for a token not yet used: one that was rotated away, or removed when its device
    // was revoked, is no longer in the map.
    return state_->paired_devices.count(refresh_token) != 0;
}

std::vector<std::string> ServiceSimulator::issued_access_tokens() const {
    std::lock_guard lock(state_->mutex);
    return state_->access_tokens;
}

std::vector<std::string> ServiceSimulator::issued_secrets() const {
    std::lock_guard lock(state_->mutex);
    return state_->secrets;
}

std::vector<HistoryEntry> ServiceSimulator::history() const {
    std::lock_guard lock(state_->mutex);
    // The full transcript, where the history route stops at the newest 50.
    return state_->transcript;
}

void ServiceSimulator::add_history_message(std::string role, std::string content) {
    std::lock_guard lock(state_->mutex);
    state_->remember(std::move(role), std::move(content));
}

void ServiceSimulator::set_recent_work(std::vector<RecentTask> tasks) {
    std::lock_guard lock(state_->mutex);
    state_->recent_work = std::move(tasks);
}

std::vector<RecentTask> ServiceSimulator::recent_work() const {
    std::lock_guard lock(state_->mutex);
    return state_->recent_work;
}

void ServiceSimulator::set_inbox(std::int64_t pending_questions, std::vector<InboxTask> tasks) {
    std::lock_guard lock(state_->mutex);
    // The number and the list change under one lock, so no inbox answer shows the new count beside
    // the old tasks.
    state_->pending_questions = pending_questions;
    state_->inbox_tasks = std::move(tasks);
}

std::string ServiceSimulator::raise_notice(std::string title, std::string privacy) {
    std::lock_guard lock(state_->mutex);
    return state_->raise_notice(std::move(title), std::move(privacy));
}

void ServiceSimulator::clear_notices() {
    std::lock_guard lock(state_->mutex);
    // Event ids handed out before are unknown from now on: acknowledging or acting on one answers
    // false and not an error.
    state_->notices.clear();
}

std::vector<NoticeRecord> ServiceSimulator::notices() const {
    std::lock_guard lock(state_->mutex);
    std::vector<NoticeRecord> records;
    for (const State::Notice& notice : state_->notices) records.push_back(notice.record);
    return records;
}

std::vector<test::RecordedRequest> ServiceSimulator::requests(std::string_view path) const {
    std::vector<test::RecordedRequest> matching;
    for (test::RecordedRequest& request : http_->requests()) {
        // Compared without the query, so a lookup with its message id is found under the plain
        // completion path.
        if (path_of(request.target) == path) matching.push_back(std::move(request));
    }
    return matching;
}

bool ServiceSimulator::wait_for_requests(std::string_view path, std::size_t count,
                                         std::chrono::milliseconds limit) const {
    // Counts requests as they arrive, before any hold and before they are handled, from the
    // simulator's start on. A test that wants the next one asks for one more than it has seen.
    return state_->wait_for_count(state_->arrivals, path, count, limit);
}

bool ServiceSimulator::wait_for_held_answers(std::string_view path, std::size_t count,
                                             std::chrono::milliseconds limit) const {
    // Counts the answers waiting at this moment, not those that ever waited, so it should be asked
    // before the path is released.
    return state_->wait_for_count(state_->answers_waiting, path, count, limit);
}

}  // namespace tavra::simulator
