#pragma once

// The account's most recent chat messages as the service keeps them, fetched with a fresh token and
// checked message by message.

#include <cstddef>
#include <string>

#include "core/result.hpp"
#include "quorvane_client/connection_state.hpp"
#include "quorvane_client/conversation_code.hpp"
#include "secure_vault/credential_store.hpp"

namespace tavra::quorvane {

inline constexpr std::size_t kMaxHistoryMessages = 100;
inline constexpr std::size_t kMaxHistoryContentBytes = 131'072;
inline constexpr std::size_t kMaxHistoryCreatedAtBytes = 40;

// The messages written as a JSON array of {id, role, content, createdAt} in the service's order;
// never part of a list. Refreshes the token first (needs `desktop:history:read`).
[[nodiscard]] Result<std::string, ConversationCode> read_remote_history(QuorvaneConnectionState& state,
                                                                        vault::CredentialStore& store);

}  // namespace tavra::quorvane
