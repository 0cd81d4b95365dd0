/*
 * Decides whether parsed notice records may be used, by joining small field tests into one yes or
 * no for a whole answer. An answer passes only if its protocol word, its item count and each item
 * pass, so one bad notice rejects the list. The tests keep no state and change nothing.
 */
#include "quorvane_client/proactive_checks.hpp"

#include <algorithm>
#include <span>

#include "connection_shared/token_shape.hpp"
#include "quorvane_client/connection_settings.hpp"

namespace tavra::quorvane {

namespace {

// What a notification or the page could take for markup or for a line break.
bool is_shown_text(std::string_view text, std::size_t max_bytes) noexcept {
    // The limit counts bytes, not characters, so accented text reaches it sooner.
    return !text.empty() && text.size() <= max_bytes && text.find_first_of("<>\n\r") == std::string_view::npos;
}

// Looks at the last character only; the date before it is not parsed.
bool is_utc_time(std::string_view text) noexcept { return !text.empty() && text.back() == 'Z'; }

// Exact comparison, case included: "High" does not match "high".
bool is_one_of(std::string_view word, std::initializer_list<std::string_view> allowed) noexcept {
    return std::find(allowed.begin(), allowed.end(), word) != allowed.end();
}

bool is_valid_action(const RemoteProactiveAction& action) noexcept {
    return is_proactive_action_id(action.actionId) && !action.label.empty() &&
           action.label.size() <= kMaxProactiveLabelBytes && is_utc_time(action.expiresAt);
}

// True for an empty list, so a notice without actions can pass.
bool validate_proactive_actions(std::span<const RemoteProactiveAction> actions) noexcept {
    return std::all_of(actions.begin(), actions.end(), is_valid_action);
}

bool is_valid_claim(const ProactiveClaim& claim) noexcept {
    return validate_proactive_event(claim.event) && is_receipt_token(claim.receiptToken);
}

}  // namespace

// The 32 counts the characters after the prefix; with the prefix the id is 42 bytes.
bool is_proactive_event_id(std::string_view text) noexcept {
    return connection::is_prefixed_url_safe(text, kProactiveEventIdPrefix, 32);
}

bool is_proactive_action_id(std::string_view text) noexcept {
    return connection::is_prefixed_url_safe(text, kProactiveActionIdPrefix, 24);
}

bool is_receipt_token(std::string_view text) noexcept {
    return connection::is_prefixed_token(text, kReceiptTokenPrefix);
}

// The tests stop at the first failure, and the action count is checked before the actions are
// walked. A record left at its defaults fails at once, as its contractVersion is 0.
bool validate_proactive_event(const RemoteProactiveEvent& event) noexcept {
    return event.contractVersion == 1 && is_proactive_event_id(event.eventId) &&
           is_shown_text(event.title, kMaxProactiveTitleBytes) && is_shown_text(event.body, kMaxProactiveBodyBytes) &&
           is_one_of(event.priority, {"low", "normal", "high", "critical"}) &&
           is_one_of(event.notificationPrivacy, {"safe_summary", "generic"}) &&
           is_one_of(event.status, {"read", "snoozed", "delivered"}) && is_utc_time(event.createdAt) &&
           event.availableActions.size() <= kMaxProactiveActions && validate_proactive_actions(event.availableActions);
}

// An empty claim list passes. 25 claims are looked at one by one; 26 fail before any is.
bool validate_claim_answer(const ProactiveClaimResponse& answer) noexcept {
    return answer.protocol == kProactiveProtocol && answer.claims.size() <= kMaxProactiveItems &&
           std::all_of(answer.claims.begin(), answer.claims.end(), is_valid_claim);
}

bool validate_inbox_answer(const ProactiveInboxResponse& answer) noexcept {
    return answer.protocol == kProactiveProtocol && answer.events.size() <= kMaxProactiveItems &&
           std::all_of(answer.events.begin(), answer.events.end(), validate_proactive_event);
}

}  // namespace tavra::quorvane
