/*
 * Describes the answers' records twice: as plain structs the client works with, and as JsonRecord
 * tables that tie their members to JSON keys. The parse functions turn an answer body into the
 * outer response struct, and the write functions take the inner record or list. Reading and
 * writing share one table, so a key renamed there changes both what is accepted from the service
 * and what the page receives. Limits on length and count are not part of the tables;
 * read_remote_history and read_account_inbox apply theirs after parsing.
 */
#pragma once

// Remote history, recent work (continuity), archiving and the account inbox: the records their answers
// carry, their readers, and the writers that hand them on to the page.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_reader.hpp"
#include "core/json_writer.hpp"
#include "core/result.hpp"
#include "quorvane_client/wire_fields.hpp"

namespace tavra::quorvane {

// Times stay text: createdAt is checked for length by read_remote_history, not parsed as a date,
// and role is narrowed there to "user" or "assistant".
struct RemoteHistoryMessage {
    std::int64_t id = 0;
    std::string role;
    std::string content;
    std::string createdAt;
};

struct HistoryResponse {
    std::vector<RemoteHistoryMessage> messages;
};

struct RemoteTimelineEntry {
    std::int64_t handoffId = 0;
    std::string title;
    std::string originChannel;
    std::string approvalState;
    std::string updatedAt;
    std::string expiresAt;
};

struct ContinuityBody {
    std::vector<RemoteTimelineEntry> entries;
};

// The list sits two levels down, as {"continuity": {"entries": [...]}}, hence a body struct inside
// the response.
struct ContinuityResponse {
    ContinuityBody continuity;
};

struct RemoteContinuityArchiveResult {
    std::string status;
};

struct RemoteInboxTask {
    std::int64_t id = 0;
    std::string title;
    std::string status;
    std::string createdAt;
    // Being optional keeps an absent time apart from an empty string.
    std::optional<std::string> completedAt;
};

struct InboxBody {
    // Signed, so a negative number can be told from a real count; read_account_inbox refuses it.
    std::int64_t pendingQuestions = 0;
    std::vector<RemoteInboxTask> tasks;
};

struct InboxResponse {
    InboxBody inbox;
};

// Only goes out and so has no JsonRecord table; write_continuity_archive_request writes its key by
// hand.
struct ContinuityArchiveRequest {
    std::int64_t handoffId = 0;
};

// The records own their strings, so `body` need not outlive the call.
[[nodiscard]] Result<HistoryResponse, core::JsonReadFailure> parse_history_response(std::string_view body);
[[nodiscard]] Result<ContinuityResponse, core::JsonReadFailure> parse_continuity_response(std::string_view body);
[[nodiscard]] Result<RemoteContinuityArchiveResult, core::JsonReadFailure> parse_archive_result(std::string_view body);
[[nodiscard]] Result<InboxResponse, core::JsonReadFailure> parse_inbox_response(std::string_view body);

// Every field in declaration order; an absent `completedAt` is written as null.
void write_inbox_body(const InboxBody& inbox, core::JsonWriter& out);
void write_archive_result(const RemoteContinuityArchiveResult& result, core::JsonWriter& out);

// The page's answers: a JSON array of the records, "[]" when empty.
[[nodiscard]] std::string write_history_messages(const std::vector<RemoteHistoryMessage>& messages);
[[nodiscard]] std::string write_timeline_entries(const std::vector<RemoteTimelineEntry>& entries);

[[nodiscard]] std::string write_continuity_archive_request(const ContinuityArchiveRequest& request);

}  // namespace tavra::quorvane

// The specializations stand outside tavra::quorvane because JsonRecord belongs to tavra::core.
// They must be visible before any code reads or writes these types, or the unspecialized template
// would be picked.
template <>
struct tavra::core::JsonRecord<tavra::quorvane::RemoteHistoryMessage> {
    using T = tavra::quorvane::RemoteHistoryMessage;
    // Order matters: the writer follows this table, so moving a row moves the key in the page's
    // JSON.
    static constexpr std::array kFields{
        tavra::quorvane::integer_field<&T::id>("id"),
        json_field<&T::role>("role"),
        json_field<&T::content>("content"),
        json_field<&T::createdAt>("createdAt"),
    };
    // Lets the service add keys without breaking the reader; a skipped key has no member to hold
    // it and so does not reach the page.
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Skip;
};

template <>
struct tavra::core::JsonRecord<tavra::quorvane::HistoryResponse> {
    using T = tavra::quorvane::HistoryResponse;
    static constexpr std::array kFields{json_field<&T::messages>("messages")};
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Skip;
};

template <>
struct tavra::core::JsonRecord<tavra::quorvane::RemoteTimelineEntry> {
    using T = tavra::quorvane::RemoteTimelineEntry;
    static constexpr std::array kFields{
        tavra::quorvane::integer_field<&T::handoffId>("handoffId"),
        json_field<&T::title>("title"),
        json_field<&T::originChannel>("originChannel"),
        json_field<&T::approvalState>("approvalState"),
        json_field<&T::updatedAt>("updatedAt"),
        json_field<&T::expiresAt>("expiresAt"),
    };
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Skip;
};

template <>
struct tavra::core::JsonRecord<tavra::quorvane::ContinuityBody> {
    using T = tavra::quorvane::ContinuityBody;
    static constexpr std::array kFields{json_field<&T::entries>("entries")};
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Skip;
};

template <>
struct tavra::core::JsonRecord<tavra::quorvane::ContinuityResponse> {
    using T = tavra::quorvane::ContinuityResponse;
    static constexpr std::array kFields{json_field<&T::continuity>("continuity")};
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Skip;
};

template <>
struct tavra::core::JsonRecord<tavra::quorvane::RemoteContinuityArchiveResult> {
    using T = tavra::quorvane::RemoteContinuityArchiveResult;
    static constexpr std::array kFields{json_field<&T::status>("status")};
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Skip;
};

template <>
struct tavra::core::JsonRecord<tavra::quorvane::RemoteInboxTask> {
    using T = tavra::quorvane::RemoteInboxTask;
    // completedAt is bound with the same json_field as the other strings, so only its
    // std::optional type marks it as one that may be absent.
    static constexpr std::array kFields{
        tavra::quorvane::integer_field<&T::id>("id"),
        json_field<&T::title>("title"),
        json_field<&T::status>("status"),
        json_field<&T::createdAt>("createdAt"),
        json_field<&T::completedAt>("completedAt"),
    };
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Skip;
};

template <>
struct tavra::core::JsonRecord<tavra::quorvane::InboxBody> {
    using T = tavra::quorvane::InboxBody;
    static constexpr std::array kFields{
        tavra::quorvane::integer_field<&T::pendingQuestions>("pendingQuestions"),
        json_field<&T::tasks>("tasks"),
    };
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Skip;
};

template <>
struct tavra::core::JsonRecord<tavra::quorvane::InboxResponse> {
    using T = tavra::quorvane::InboxResponse;
    static constexpr std::array kFields{json_field<&T::inbox>("inbox")};
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Skip;
};
