#include "quorvane_client/pending_authorization_slot.hpp"

#include <utility>

namespace tavra::quorvane {

Result<std::monostate, ProtocolErrorCode> place_pending_authorization(QuorvaneConnectionState& state,
                                                                      PendingAuthorization attempt) {
    auto held = state.pending.lock();
    if (held.broken()) return ProtocolErrorCode::SetupRefused;
    held.value() = std::move(attempt);
    return std::monostate{};
}

Result<PendingAuthorization, ProtocolErrorCode> copy_pending_authorization(QuorvaneConnectionState& state) {
    auto held = state.pending.lock();
    if (held.broken() || !held.value()) return ProtocolErrorCode::SetupRefused;
    return *held.value();
}

Result<PendingAuthorization, ProtocolErrorCode> take_pending_authorization(QuorvaneConnectionState& state) {
    auto held = state.pending.lock();
    if (held.broken() || !held.value()) return ProtocolErrorCode::SetupRefused;
    PendingAuthorization attempt = std::move(*held.value());
    held.value().reset();
    return attempt;
}

bool is_same_attempt(const PendingAuthorization& attempt, std::string_view request_id,
                     std::string_view attempt_state) noexcept {
    return attempt.request_id == request_id && attempt.state.view() == attempt_state;
}

TakenAttempt take_pending_authorization_if(QuorvaneConnectionState& state, std::string_view request_id,
                                           std::string_view attempt_state) {
    auto held = state.pending.lock();
    if (held.broken()) return {SlotMatch::Broken, std::nullopt};
    auto& slot = held.value();
    if (!slot) return {SlotMatch::Empty, std::nullopt};
    if (!is_same_attempt(*slot, request_id, attempt_state)) return {SlotMatch::OtherAttempt, std::nullopt};
    TakenAttempt taken{SlotMatch::Matched, std::move(slot)};
    slot.reset();
    return taken;
}

}  // namespace tavra::quorvane
