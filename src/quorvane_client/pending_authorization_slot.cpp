/*
 * Keeps the pending attempt's slot consistent while a poll and a callback link may both be
 * completing it. A start function copies the attempt out and marks the slot under the pending
 * lock, then hands back a RunningCompletion, which carries that copy while the lock is free.
 * Settling takes the lock again, removes the mark and decides by the marks that remain. Since the
 * slot may have been refilled meanwhile, settling and releasing first compare request id and
 * state.
 */
#include "quorvane_client/pending_authorization_slot.hpp"

#include <utility>

#include "quorvane_client/connection_status_change.hpp"

namespace tavra::quorvane {

Result<std::monostate, ProtocolErrorCode> place_pending_authorization(QuorvaneConnectionState& state,
                                                                      PendingAuthorization attempt) {
    auto held = state.pending.lock();
    if (held.broken()) return ProtocolErrorCode::SetupRefused;
    // The whole entry is replaced, marks included. Completions still out for the old attempt no
    // longer match and settle as NotPending.
    held.value() = PendingEntry{std::move(attempt)};
    return std::monostate{};
}

bool is_same_attempt(const PendingAuthorization& attempt, std::string_view request_id,
                     std::string_view attempt_state) noexcept {
    return attempt.request_id == request_id && attempt.state.view() == attempt_state;
}

RunningCompletion::RunningCompletion(QuorvaneConnectionState& state, CompletionKind kind, PendingAuthorization attempt)
    : state_(&state), kind_(kind), attempt_(std::move(attempt)) {}

// The source's null `state_` keeps its destructor from settling, so one start is settled by one
// object.
RunningCompletion::RunningCompletion(RunningCompletion&& other) noexcept
    : state_(std::exchange(other.state_, nullptr)),
      kind_(other.kind_),
      attempt_(std::move(other.attempt_)),
      holds_grant_(other.holds_grant_) {}

RunningCompletion::~RunningCompletion() {
    if (state_ == nullptr) return;
    if (holds_grant_) {
        release_grant();
    } else {
        static_cast<void>(settle(CompletionEnd::Undecided));
    }
}

// Clears the slot only if it still holds this attempt as granted; a newer attempt placed meanwhile
// stays. Exceptions are swallowed because the destructor calls this.
void RunningCompletion::release_grant() noexcept {
    try {
        auto pending = state_->pending.lock();
        auto& slot = pending.value();
        if (!pending.broken() && slot && slot->granted &&
            is_same_attempt(slot->attempt, attempt_.request_id, attempt_.state.view())) {
            slot.reset();
        }
    } catch (...) {
    }
}

Settled RunningCompletion::settle(CompletionEnd end) noexcept {
    if (state_ == nullptr || holds_grant_) return Settled::NotPending;
    // Nulled before anything can fail, so a second call or the destructor does nothing more; only
    // Granted puts it back.
    QuorvaneConnectionState& state = *std::exchange(state_, nullptr);
    try {
        // Pending before status, the order every flow keeps.
        auto pending = state.pending.lock();
        auto& slot = pending.value();
        if (pending.broken() || !slot || !is_same_attempt(slot->attempt, attempt_.request_id, attempt_.state.view())) {
            return Settled::NotPending;
        }
        // This completion's own mark goes first, so `others_running` counts only the rest. With
        // one poll and the link out, a poll that ends leaves 0 polls but the link still marked:
        // LeftToOthers. The link ending next finds no marks and empties the slot.
        if (kind_ == CompletionKind::Link) {
            slot->link_redeeming = false;
        } else if (slot->polls_running > 0) {
            --slot->polls_running;
        }
        const bool others_running = slot->link_redeeming || slot->polls_running > 0 || slot->granted;
        switch (end) {
            case CompletionEnd::Undecided: return Settled::Kept;
            case CompletionEnd::Granted:
                if (slot->granted) return Settled::NotPending;
                slot->granted = true;
                // Restored so that the destructor reaches release_grant.
                state_ = &state;
                holds_grant_ = true;
                return Settled::Taken;
            case CompletionEnd::Ended:
                if (others_running) return Settled::LeftToOthers;
                slot.reset();
                // The status changes only from Authorizing, so one set by another flow survives.
                return replace_connection_status_if(state, ConnectionWord::Authorizing, failed_connection_status())
                           ? Settled::WaitEnded
                           : Settled::Taken;
            case CompletionEnd::Refused:
                if (others_running) return Settled::LeftToOthers;
                set_connection_status(state, failed_connection_status());
                return Settled::WaitEnded;
        }
    } catch (...) {
    }
    return Settled::NotPending;
}

Result<RunningCompletion, ProtocolErrorCode> start_polled_completion(QuorvaneConnectionState& state) {
    std::optional<PendingAuthorization> sent;
    {
        auto pending = state.pending.lock();
        auto& slot = pending.value();
        // An attempt whose callback link is out is no longer the page's to complete.
        if (pending.broken() || !slot || slot->link_redeeming || slot->granted) {
            return ProtocolErrorCode::SetupRefused;
        }
        sent = slot->attempt;  // may throw: nothing is counted yet
        ++slot->polls_running;
    }
    // Built after the lock is released, since a completion's destructor may take that same lock.
    return RunningCompletion(state, CompletionKind::Poll, std::move(*sent));
}

LinkCompletion start_link_completion(QuorvaneConnectionState& state, std::string_view request_id,
                                     std::string_view attempt_state) {
    std::optional<PendingAuthorization> sent;
    {
        auto pending = state.pending.lock();
        auto& slot = pending.value();
        if (pending.broken()) return {LinkClaim::Broken, std::nullopt};
        if (!slot) return {LinkClaim::Empty, std::nullopt};
        // Tested before the marks, which belong to the attempt in the slot and say nothing about
        // this link.
        if (!is_same_attempt(slot->attempt, request_id, attempt_state)) {
            slot.reset();
            return {LinkClaim::OtherAttempt, std::nullopt};
        }
        if (slot->granted) return {LinkClaim::Decided, std::nullopt};
        if (slot->link_redeeming) return {LinkClaim::Redeeming, std::nullopt};
        // Copied before marking: if the copy throws, no link is left marked as out.
        sent = slot->attempt;
        slot->link_redeeming = true;
    }
    LinkCompletion claimed{LinkClaim::Claimed, std::nullopt};
    claimed.running.emplace(state, CompletionKind::Link, std::move(*sent));
    return claimed;
}

}  // namespace tavra::quorvane
