/*
 * Defines the records of the notice exchanges and, at the end, the tables that tie their members
 * to JSON keys. Response records own their strings and so outlive the body they were read from;
 * request records only view the caller's text. A claimed event's id and receipt token go back in
 * the acknowledgement, and an event id with one of its action ids goes into an action request.
 */
#pragma once

// Proactive notices: the claim, acknowledgement, inbox and action exchanges, and the writer that hands
// notices on to the page.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_reader.hpp"
#include "core/json_writer.hpp"
#include "core/result.hpp"

namespace tavra::quorvane {

// The page receives these members as read. Validation looks at actionId, label and expiresAt only.
struct RemoteProactiveAction {
    std::string actionId;
    std::string kind;
    std::string label;
    std::string riskLevel;
    bool requiresConfirmation = false;
    std::string expiresAt;
};

struct RemoteProactiveEvent {
    // Starts at 0, which validate_proactive_event refuses; it accepts 1 alone.
    std::uint8_t contractVersion = 0;
    std::string eventId;
    std::string type;
    std::string title;
    std::string body;
    std::string priority;
    std::string createdAt;
    // The two optional times are not part of validation, so a notice without them can still pass.
    std::optional<std::string> dueAt;
    std::optional<std::string> expiresAt;
    std::string source;
    std::string notificationPrivacy;
    std::string status;
    std::vector<RemoteProactiveAction> availableActions;
};

// The token belongs to this one event; both must pass their checks for the claim to be valid.
struct ProactiveClaim {
    RemoteProactiveEvent event;
    std::string receiptToken;
};

struct ProactiveClaimResponse {
    std::string protocol;
    std::vector<ProactiveClaim> claims;
};

struct ProactiveInboxResponse {
    std::string protocol;
    std::vector<RemoteProactiveEvent> events;
};

struct ProactiveAckResponse {
    // False until the service's answer says otherwise, so a default record never counts as a
    // confirmation.
    bool acknowledged = false;
};

struct ProactiveActionResponse {
    bool applied = false;
};

// Views only: the claim they point into must stay alive and unmoved until the body is written.
struct ProactiveAckRequest {
    std::string_view eventId;
    std::string_view receiptToken;
};

// The views are written as given; nothing here checks the ids or the action word.
struct ProactiveActionRequest {
    std::string_view eventId;
    std::string_view actionId;
    std::string_view action;
};

[[nodiscard]] Result<ProactiveClaimResponse, core::JsonReadFailure> parse_proactive_claim_response(
    std::string_view body);
[[nodiscard]] Result<ProactiveAckResponse, core::JsonReadFailure> parse_proactive_ack_response(std::string_view body);
[[nodiscard]] Result<ProactiveInboxResponse, core::JsonReadFailure> parse_proactive_inbox_response(
    std::string_view body);
[[nodiscard]] Result<ProactiveActionResponse, core::JsonReadFailure> parse_proactive_action_response(
    std::string_view body);

// All thirteen keys in declaration order; an absent `dueAt` or `expiresAt` is written as null.
void write_proactive_event(const RemoteProactiveEvent& event, core::JsonWriter& out);
// The page's answer: a JSON array of notices, "[]" when empty.
[[nodiscard]] std::string write_proactive_events(const std::vector<RemoteProactiveEvent>& events);

[[nodiscard]] std::string write_proactive_ack_request(const ProactiveAckRequest& request);
[[nodiscard]] std::string write_proactive_action_request(const ProactiveActionRequest& request);

}  // namespace tavra::quorvane

// The specializations must be visible before the reader or writer is first used with these types,
// so they stand in the header beside the records. A member added to a record also needs a line in
// its table, or it is neither read nor written.
template <>
struct tavra::core::JsonRecord<tavra::quorvane::RemoteProactiveAction> {
    using T = tavra::quorvane::RemoteProactiveAction;
    // The array's type is deduced, which works only because json_field gives the same type for
    // string and bool members alike.
    static constexpr std::array kFields{
        json_field<&T::actionId>("actionId"),
        json_field<&T::kind>("kind"),
        json_field<&T::label>("label"),
        json_field<&T::riskLevel>("riskLevel"),
        json_field<&T::requiresConfirmation>("requiresConfirmation"),
        json_field<&T::expiresAt>("expiresAt"),
    };
    // Keys without a line in the table are passed over, so the service can add some without
    // breaking the read. The other records here do the same.
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Skip;
};

template <>
struct tavra::core::JsonRecord<tavra::quorvane::RemoteProactiveEvent> {
    using T = tavra::quorvane::RemoteProactiveEvent;
    // The order of these lines is the order in which the page gets the keys.
    static constexpr std::array kFields{
        json_field<&T::contractVersion>("contractVersion"),
        json_field<&T::eventId>("eventId"),
        json_field<&T::type>("type"),
        json_field<&T::title>("title"),
        json_field<&T::body>("body"),
        json_field<&T::priority>("priority"),
        json_field<&T::createdAt>("createdAt"),
        json_field<&T::dueAt>("dueAt"),
        json_field<&T::expiresAt>("expiresAt"),
        json_field<&T::source>("source"),
        json_field<&T::notificationPrivacy>("notificationPrivacy"),
        json_field<&T::status>("status"),
        json_field<&T::availableActions>("availableActions"),
    };
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Skip;
};

template <>
struct tavra::core::JsonRecord<tavra::quorvane::ProactiveClaim> {
    using T = tavra::quorvane::ProactiveClaim;
    // `event` is read through the notice's own table above, and that one reads its actions through
    // the first table.
    static constexpr std::array kFields{
        json_field<&T::event>("event"),
        json_field<&T::receiptToken>("receiptToken"),
    };
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Skip;
};

template <>
struct tavra::core::JsonRecord<tavra::quorvane::ProactiveClaimResponse> {
    using T = tavra::quorvane::ProactiveClaimResponse;
    static constexpr std::array kFields{
        json_field<&T::protocol>("protocol"),
        json_field<&T::claims>("claims"),
    };
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Skip;
};

template <>
struct tavra::core::JsonRecord<tavra::quorvane::ProactiveInboxResponse> {
    using T = tavra::quorvane::ProactiveInboxResponse;
    static constexpr std::array kFields{
        json_field<&T::protocol>("protocol"),
        json_field<&T::events>("events"),
    };
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Skip;
};

template <>
struct tavra::core::JsonRecord<tavra::quorvane::ProactiveAckResponse> {
    using T = tavra::quorvane::ProactiveAckResponse;
    // With a single entry the deduced array has length 1; a further key would simply be listed
    // after it.
    static constexpr std::array kFields{json_field<&T::acknowledged>("acknowledged")};
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Skip;
};

template <>
struct tavra::core::JsonRecord<tavra::quorvane::ProactiveActionResponse> {
    using T = tavra::quorvane::ProactiveActionResponse;
    static constexpr std::array kFields{json_field<&T::applied>("applied")};
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Skip;
};
