#pragma once

// What the authorization flows do with the pending attempt of QuorvaneConnectionState. Each
// operation holds the pending lock only while it looks at or changes the slot.

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "core/protocol_error.hpp"
#include "core/result.hpp"
#include "quorvane_client/connection_state.hpp"

namespace tavra::quorvane {

// Places `attempt` in the slot, releasing any attempt there. SetupRefused (nothing placed) when the
// pending lock is broken.
[[nodiscard]] Result<std::monostate, ProtocolErrorCode> place_pending_authorization(QuorvaneConnectionState& state,
                                                                                   PendingAuthorization attempt);

// A copy of the attempt, which stays in the slot; SetupRefused when the lock is broken or the slot
// is empty.
[[nodiscard]] Result<PendingAuthorization, ProtocolErrorCode> copy_pending_authorization(
    QuorvaneConnectionState& state);

// Takes whatever attempt the slot holds, leaving it empty; SetupRefused when the lock is broken or
// the slot is empty.
[[nodiscard]] Result<PendingAuthorization, ProtocolErrorCode> take_pending_authorization(
    QuorvaneConnectionState& state);

// Whether `attempt` is the one with this request id and state (byte for byte).
[[nodiscard]] bool is_same_attempt(const PendingAuthorization& attempt, std::string_view request_id,
                                   std::string_view attempt_state) noexcept;

enum class [[nodiscard]] SlotMatch : std::uint8_t {
    Matched,      // the slot held this attempt
    Empty,        // nothing was pending
    OtherAttempt, // a newer attempt is pending; it is left in place
    Broken,       // the pending lock is broken; the slot is left alone
};

struct TakenAttempt {
    SlotMatch match = SlotMatch::Empty;
    std::optional<PendingAuthorization> attempt;  // only when Matched
};

// Takes the attempt out only when it is the one identified by `request_id` and `attempt_state`: a
// completion must never end an attempt that was started after the one it completes.
[[nodiscard]] TakenAttempt take_pending_authorization_if(QuorvaneConnectionState& state,
                                                         std::string_view request_id,
                                                         std::string_view attempt_state);

}  // namespace tavra::quorvane
