#pragma once

// What a proactive notice must be before it is acknowledged, shown as a desktop notification or
// handed to the page, and the shapes of the identifiers that come with it. Pure tests over records
// already read; one failing field fails the notice.

#include <cstddef>
#include <string_view>

#include "quorvane_client/proactive_wire.hpp"

namespace tavra::quorvane {

inline constexpr std::string_view kProactiveProtocol = "tavra-proactive-v1";
// Per claim answer and per inbox answer: a longer list is refused whole, never cut.
inline constexpr std::size_t kMaxProactiveItems = 25;
inline constexpr std::size_t kMaxProactiveActions = 8;
inline constexpr std::size_t kMaxProactiveTitleBytes = 160;
inline constexpr std::size_t kMaxProactiveBodyBytes = 4'000;
inline constexpr std::size_t kMaxProactiveLabelBytes = 80;

// A fixed prefix then URL-safe base64 characters, to an exact length: 42, 34 and 53 bytes.
[[nodiscard]] bool is_proactive_event_id(std::string_view text) noexcept;
[[nodiscard]] bool is_proactive_action_id(std::string_view text) noexcept;
[[nodiscard]] bool is_receipt_token(std::string_view text) noexcept;

[[nodiscard]] bool validate_proactive_event(const RemoteProactiveEvent& event) noexcept;

// The protocol word and the count first, then every claim (its notice, then its receipt token).
[[nodiscard]] bool validate_claim_answer(const ProactiveClaimResponse& answer) noexcept;
// The protocol word and the count first, then every notice.
[[nodiscard]] bool validate_inbox_answer(const ProactiveInboxResponse& answer) noexcept;

}  // namespace tavra::quorvane
