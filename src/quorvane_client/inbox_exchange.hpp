#pragma once

// The account's inbox: its tasks and the number of questions waiting for the user.

#include <cstddef>
#include <string>

#include "core/result.hpp"
#include "quorvane_client/connection_state.hpp"
#include "quorvane_client/conversation_code.hpp"
#include "secure_vault/credential_store.hpp"

namespace tavra::quorvane {

inline constexpr std::size_t kMaxInboxTasks = 12;
inline constexpr std::size_t kMaxInboxTitleBytes = 160;
inline constexpr std::size_t kMaxInboxCreatedAtBytes = 40;

// The inbox written as {"pendingQuestions": n, "tasks": [{id, title, status, createdAt, completedAt}]}
// in the service's order, a missing `completedAt` as null. Refreshes the token first (needs
// `desktop:activity:read`).
[[nodiscard]] Result<std::string, ConversationCode> read_account_inbox(QuorvaneConnectionState& state,
                                                                       vault::CredentialStore& store);

}  // namespace tavra::quorvane
