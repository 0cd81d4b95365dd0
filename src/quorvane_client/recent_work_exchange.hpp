#pragma once

// The account's recent work (its continuity timeline) and the archiving of one of its tasks.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/result.hpp"
#include "quorvane_client/connection_state.hpp"
#include "quorvane_client/conversation_code.hpp"
#include "secure_vault/credential_store.hpp"

namespace tavra::quorvane {

inline constexpr std::size_t kMaxRecentWorkEntries = 5;
inline constexpr std::size_t kMaxRecentWorkTitleBytes = 160;
inline constexpr std::size_t kArchiveAnswerLimit = 1'024;

// The entries written as a JSON array of {handoffId, title, originChannel, approvalState, updatedAt,
// expiresAt} in the service's order, after every entry passed its checks. Refreshes the token first
// (needs `desktop:continuity:read`).
[[nodiscard]] Result<std::string, ConversationCode> read_recent_work(QuorvaneConnectionState& state,
                                                                     vault::CredentialStore& store);

// Asks the service to archive the task; its verdict written as {"status": …}, "archived", "skipped"
// or "error". Any positive id is a task the timeline may list; any other is InvalidData before the
// refresh. Sent once, never again.
[[nodiscard]] Result<std::string, ConversationCode> archive_recent_task(QuorvaneConnectionState& state,
                                                                        vault::CredentialStore& store,
                                                                        std::int64_t handoff_id);

}  // namespace tavra::quorvane
