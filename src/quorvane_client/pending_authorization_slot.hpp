#pragma once

// What the authorization flows do with the pending attempt of QuorvaneConnectionState. Each
// operation holds the pending lock only while it looks at or changes the slot.
//
// An attempt has two completions that may run at once, the page's poll and the callback link. The
// service redeems the attempt for one of them and refuses the other, in either order, so neither
// may end the attempt while the other is still out: a completion counts as running from its start
// until it settles, and only the last one running can end the wait.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/protocol_error.hpp"
#include "core/result.hpp"
#include "core/secret_text.hpp"
#include "quorvane_client/connection_state.hpp"

namespace tavra::quorvane {

// Places `attempt` in the slot, releasing any attempt there. SetupRefused (nothing placed) when the
// pending lock is broken.
[[nodiscard]] Result<std::monostate, ProtocolErrorCode> place_pending_authorization(QuorvaneConnectionState& state,
                                                                                    PendingAuthorization attempt);

// Whether `attempt` is the one with this request id and state (byte for byte).
[[nodiscard]] bool is_same_attempt(const PendingAuthorization& attempt, std::string_view request_id,
                                   std::string_view attempt_state) noexcept;

enum class CompletionKind : std::uint8_t { Poll, Link };

// What a completion learnt from the service.
enum class CompletionEnd : std::uint8_t {
    Granted,    // a valid grant: the attempt is this completion's to finish
    Ended,      // the attempt can never be granted to this completion: end the wait
    Refused,    // a grant the checks refuse: "failed", the attempt kept (the poll's way)
    Undecided,  // nothing that ends the attempt (not yet approved, a failure a later poll may outlive)
};

enum class [[nodiscard]] Settled : std::uint8_t{
    Taken,         // Granted: the attempt is this completion's (see RunningCompletion); Ended: the
                   // attempt is out of the slot and the status, not "authorizing", is unchanged
    WaitEnded,     // Ended: the attempt is out and "authorizing" became "failed"; Refused: "failed"
    LeftToOthers,  // Ended or Refused: another completion of this attempt is running and decides
    Kept,          // Undecided: the attempt stays as it was
    NotPending,    // the slot is empty, holds a newer attempt or its lock is broken; nothing changed
};

// One completion of the pending attempt under way. It settles once; one left unsettled (an early
// return, an exception) settles as Undecided when it goes. One that took the grant keeps the
// attempt in the slot, marked as granted, until it goes: it stores the token and sets the status
// meanwhile, and the other completion, ending then, must find the attempt decided, not gone.
class RunningCompletion {
public:
    RunningCompletion(QuorvaneConnectionState& state, CompletionKind kind, PendingAuthorization attempt);
    RunningCompletion(RunningCompletion&& other) noexcept;
    RunningCompletion(const RunningCompletion&) = delete;
    RunningCompletion& operator=(const RunningCompletion&) = delete;
    RunningCompletion& operator=(RunningCompletion&&) = delete;
    ~RunningCompletion();

    // The copy this completion sends; the slot keeps its own until the attempt is taken.
    [[nodiscard]] const PendingAuthorization& attempt() const noexcept { return attempt_; }
    Settled settle(CompletionEnd end) noexcept;

private:
    void release_grant() noexcept;

    QuorvaneConnectionState* state_;  // null once settled, unless it holds the grant
    CompletionKind kind_;
    PendingAuthorization attempt_;
    bool holds_grant_ = false;
};

// Starts a poll of the pending attempt; SetupRefused when the lock is broken, the slot is empty, a
// callback link of the attempt is out or a completion holds its grant.
[[nodiscard]] Result<RunningCompletion, ProtocolErrorCode> start_polled_completion(QuorvaneConnectionState& state);

enum class LinkClaim : std::uint8_t {
    Claimed,       // the link's attempt is pending: its completion runs
    Empty,         // nothing is pending
    OtherAttempt,  // the pending attempt is another one: it has been taken out
    Redeeming,     // another link of this attempt is out; this one is not sent
    Decided,       // a completion holds the attempt's grant; this link is not sent
    Broken,        // the pending lock is broken
};

struct LinkCompletion {
    LinkClaim claim = LinkClaim::Empty;
    std::optional<RunningCompletion> running;  // only when Claimed
};

// Starts the completion of a callback link naming `request_id` and `attempt_state`. The attempt
// stays in the slot while the link's code is out, so that a poll the service redeemed first can
// still finish it; to every other flow the link has taken it (no new poll starts, a new start may
// replace it, a second link of the same attempt is not sent).
[[nodiscard]] LinkCompletion start_link_completion(QuorvaneConnectionState& state, std::string_view request_id,
                                                   std::string_view attempt_state);

}  // namespace tavra::quorvane
