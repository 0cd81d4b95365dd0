#pragma once

// The service on this machine: the endpoints of both connections built so far, served over HTTPS
// on 127.0.0.1 with the test CA's certificate, keeping the state a real account would (devices,
// rotating refresh tokens, the conversation, uploaded files) and showing the faults of a scenario.
//
//   authorization/start              a new attempt, approved only by `approve_latest`
//   /autorizar-vorn                  the approval page: opening it with the attempt's request id and
//                                    state approves that attempt (the user's part in the browser)
//   authorization/complete-approved  202 until approved, then one grant (state, verifier and the
//                                    device's signature of the server challenge checked)
//   authorization/complete           the callback link's code, redeemed once
//   token/refresh                    the current refresh token rotated once; a spent or unknown one
//                                    404, a bad signature 401
//   chat/stream                      the reply as an event stream (status, chunks, done)
//   chat/completion                  what became of a message, by its client message id
//   chat/history                     the conversation so far, the latest 50 messages
//   media/upload                     stores a file and describes it; a repeated upload id gets the
//                                    same asset
//   continuity/timeline              the account's recent work; continuity/archive removes one task
//                                    ("archived"), an unknown id is "skipped"
//   activity/inbox                   the account's tasks and its pending questions
//   activity/proactive/claim         the notices not yet acknowledged, each with a fresh receipt
//   activity/proactive/ack           acknowledges a notice with its latest receipt; else false
//   activity/proactive/inbox         every notice not dismissed
//   activity/proactive/action        snoozes or dismisses a notice by one of its own actions
//   releases/v1/linux/<arch>/2.4.19  the update check: 204, or the published release as the scenario
//                                    bends it
//   releases/packages/...            the published release's package
// and the device pairing connection's:
//   v1/pairing/start                 a new pairing request with its confirmation code, approved only
//                                    by `approve_pairing` (the code typed at the simulator's console)
//   v1/pairing/redeem                403 until approved, then one grant (verifier and the device's
//                                    signature of the server challenge checked against the start)
//   v1/token/refresh                 the current refresh token rotated once (the device's signature
//                                    checked); a rotated-away token coming back revokes the device,
//                                    401 like any unknown token or bad signature
//   v1/media/upload                  stores one file (one of the connection's twelve types) and
//                                    describes it
//   v1/chat/stream                   the whole reply as "data: " lines (accepted, thinking, chunks,
//                                    done), to a request asking for an event stream; the files it names
//                                    must have been uploaded on this connection
//   v1/context/timeline              the first three tasks of the account's recent work, metadata only
// Requests to the data endpoints need a live access token (401 otherwise); malformed requests get
// 400. Tests bend the next answer of a route (`answer_next`, `rewrite_next`), hold a route's
// requests (or only their answers) to order concurrent flows, and reach single routes through
// `http()` to script answers the protocol never gives.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/http_routing.hpp"
#include "support/simulator/scenario.hpp"
#include "support/simulator/service_contract.hpp"
#include "support/test_https_service.hpp"

namespace tavra::simulator {

using PublicKey = std::array<std::uint8_t, 32>;

// A release the update endpoint offers (under the scenarios that offer one).
struct PublishedRelease {
    std::string version;
    std::string notes;
    std::string package;    // the new program's bytes
    std::string signature;  // the package's minisign signature file, as minisign wrote it
};

// What the simulator kept of one conversation message.
struct HistoryEntry {
    std::int64_t id = 0;
    std::string role;
    std::string content;
    std::string createdAt;
};

// One task of the account's recent work, as the timeline lists it.
struct RecentTask {
    std::int64_t handoffId = 0;
    std::string title;
    std::string originChannel;
    std::string approvalState;
    std::string updatedAt;
    std::string expiresAt;
};

// One task of the account's inbox; `completedAt` empty means not completed (sent as null).
struct InboxTask {
    std::int64_t id = 0;
    std::string title;
    std::string status;
    std::string createdAt;
    std::string completedAt;
};

// What the simulator keeps of one proactive notice.
struct NoticeRecord {
    std::string eventId;
    std::string title;
    std::string privacy;                 // "safe_summary" or "generic"
    std::vector<std::string> actionIds;  // a snooze action, then a dismiss action
    std::string status;                  // "delivered", "snoozed" or "dismissed"
    bool acknowledged = false;
};

class ServiceSimulator {
public:
    // Port 0 takes a free port.
    explicit ServiceSimulator(int port = 0);
    ServiceSimulator(const ServiceSimulator&) = delete;
    ServiceSimulator& operator=(const ServiceSimulator&) = delete;
    ~ServiceSimulator();

    [[nodiscard]] int port() const;
    // The hosts of both connections to this simulator, trusting only the test CA.
    [[nodiscard]] core::HttpRouting routing() const;
    // The HTTPS service underneath: every request it received, and routes scripted by hand.
    [[nodiscard]] test::TestHttpsService& http();

    void use_scenario(const Scenario& scenario);
    // One line per answered request, for a person watching.
    void set_log(std::function<void(std::string_view line)> log);

    // --- bending ---
    // The next request to `path` gets `answer` instead; the protocol does not see it.
    void answer_next(std::string_view path, test::ScriptedAnswer answer);
    // The next request to `path` is handled by the protocol, then its answer goes through `rewrite`.
    void rewrite_next(std::string_view path, std::function<test::ScriptedAnswer(test::ScriptedAnswer)> rewrite);
    // While held, requests to `path` are received but not answered (nor looked at) until released:
    // an answer that takes as long as a test needs. Bends made meanwhile apply to them.
    void hold(std::string_view path);
    void release(std::string_view path);
    // While held, requests to `path` are handled at once (the account changes as they ask) but
    // their answers wait until released: a service that has decided and is slow to say so.
    void hold_answers(std::string_view path);
    void release_answers(std::string_view path);

    // --- the account ---
    // False when no attempt waits for approval.
    bool approve_latest();
    // The latest attempt as its start showed it; empty (a zero key) before the first start.
    [[nodiscard]] std::string latest_request_id() const;
    [[nodiscard]] std::string latest_state() const;
    [[nodiscard]] PublicKey latest_device_key() const;
    // The approval page's path and query the latest attempt's start named; empty before the first.
    [[nodiscard]] std::string latest_approval_path() const;
    // The link the approval page would send the browser to for the latest attempt.
    [[nodiscard]] std::optional<std::string> callback_link_for_latest() const;
    // --- releases ---
    void publish_release(PublishedRelease release);

    // Scopes of every later grant, in this order.
    void grant_scopes(std::vector<std::string> scopes);
    // Makes `refresh_token` the current token of a connected device.
    void accept_refresh_token(const std::string& refresh_token, const PublicKey& device_key);
    [[nodiscard]] std::string current_refresh_token() const;  // of the latest grant
    [[nodiscard]] std::vector<std::string> issued_access_tokens() const;

    // --- the account's paired devices ---
    // The latest pairing request as its start showed it; empty before the first.
    [[nodiscard]] std::string latest_pairing_request_id() const;
    [[nodiscard]] std::string latest_pairing_code() const;
    // What the user does on the service's page: approves the pending pairing request showing this
    // code. False when none does.
    bool approve_pairing(std::string_view confirmation_code);
    // Scopes of every later pairing grant, in this order.
    void grant_pairing_scopes(std::vector<std::string> scopes);
    [[nodiscard]] std::string current_pairing_refresh_token() const;  // of the latest pairing grant
    // Whether the token would still be accepted (not rotated away, not revoked).
    [[nodiscard]] bool pairing_token_is_live(const std::string& refresh_token) const;
    // Every token issued so far, access and refresh, and every authorization code.
    [[nodiscard]] std::vector<std::string> issued_secrets() const;
    [[nodiscard]] std::vector<HistoryEntry> history() const;
    // A message of the account's conversation held elsewhere (another device, the web chat): the
    // history answers it like the ones sent here. `role` is "user" or "assistant".
    void add_history_message(std::string role, std::string content);

    // --- the account's activity ---
    // At start: two recent tasks, an inbox of two tasks and one question, and two notices waiting
    // to be claimed (one whose title may be shown, one that keeps it private).
    void set_recent_work(std::vector<RecentTask> tasks);
    [[nodiscard]] std::vector<RecentTask> recent_work() const;
    void set_inbox(std::int64_t pending_questions, std::vector<InboxTask> tasks);
    // A new notice waiting to be claimed; its event id.
    std::string raise_notice(std::string title, std::string privacy = "safe_summary");
    void clear_notices();
    [[nodiscard]] std::vector<NoticeRecord> notices() const;

    // --- observing ---
    // The requests to `path` (their target without the query), in arrival order.
    [[nodiscard]] std::vector<test::RecordedRequest> requests(std::string_view path) const;
    // True once `count` requests to `path` have reached the simulator's route, held ones included.
    [[nodiscard]] bool wait_for_requests(std::string_view path, std::size_t count,
                                         std::chrono::milliseconds limit = std::chrono::seconds(30)) const;
    // True once `count` answers to `path` are waiting under hold_answers.
    [[nodiscard]] bool wait_for_held_answers(std::string_view path, std::size_t count,
                                             std::chrono::milliseconds limit = std::chrono::seconds(30)) const;

private:
    struct State;
    std::unique_ptr<State> state_;
    std::unique_ptr<test::TestHttpsService> http_;
};

// The scopes the simulator grants unless told otherwise: enough for every command.
[[nodiscard]] std::vector<std::string> default_scopes();
// The same for a paired device: all five of the pairing connection.
[[nodiscard]] std::vector<std::string> default_pairing_scopes();

}  // namespace tavra::simulator
