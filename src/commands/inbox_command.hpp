#pragma once

// The account's inbox: its tasks and the number of questions waiting for the user.

#include <string_view>

#include "commands/command_answer.hpp"
#include "core/json_arguments.hpp"
#include "quorvane_client/connection_state.hpp"
#include "secure_vault/credential_store.hpp"

namespace tavra::commands {

// Another window than `main` gets the not-connected text too.
inline constexpr std::string_view kInboxNotConnected = "conecte sua conta Tavra Bot antes de consultar seus avisos";
inline constexpr std::string_view kInboxFailure = "não foi possível atualizar a inbox agora";

// No arguments (whatever is passed is not looked at). Answers {"pendingQuestions": n, "tasks": [{id,
// title, status, createdAt, completedAt}]} with at most 12 tasks, or one of the texts above. Blocks
// on the network (worker pool).
[[nodiscard]] CommandAnswer read_quorvane_inbox(quorvane::QuorvaneConnectionState& state, vault::CredentialStore& store,
                                                std::string_view window_label,
                                                const core::JsonArguments& arguments) noexcept;

}  // namespace tavra::commands
