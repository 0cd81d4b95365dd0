#pragma once

// The account's recent work for the main window's recent-work view: reading the list and archiving
// one of its tasks.

#include <string_view>

#include "commands/command_answer.hpp"
#include "core/json_arguments.hpp"
#include "quorvane_client/connection_state.hpp"
#include "secure_vault/credential_store.hpp"

namespace tavra::commands {

// Another window than `main` gets the not-connected texts too.
inline constexpr std::string_view kRecentWorkNotConnected =
    "conecte sua conta Tavra Bot antes de consultar trabalhos recentes";
inline constexpr std::string_view kRecentWorkFailure = "não foi possível atualizar a continuidade agora";

inline constexpr std::string_view kArchiveNotConnected = "conecte sua conta Tavra Bot antes de encerrar um trabalho";
inline constexpr std::string_view kArchiveExpired =
    "a conexão desta conta expirou ou foi revogada. Entre novamente para continuar";
inline constexpr std::string_view kArchiveNotAvailable =
    "os trabalhos recentes ainda não estão disponíveis para sua conta Tavra Bot";
inline constexpr std::string_view kArchiveFailure =
    "não foi possível arquivar esta tarefa agora; nenhuma mudança foi confirmada";

// No arguments (whatever is passed is not looked at). Answers a JSON array of at most 5 entries
// {handoffId, title, originChannel, approvalState, updatedAt, expiresAt}, or one of the texts above.
// Blocks on the network (worker pool).
[[nodiscard]] CommandAnswer read_quorvane_continuity(quorvane::QuorvaneConnectionState& state,
                                                     vault::CredentialStore& store, std::string_view window_label,
                                                     const core::JsonArguments& arguments) noexcept;

// Arguments {"handoffId": integer}. Answers {"status": "archived" | "skipped" | "error"}, or one of
// the texts above. Blocks on the network (worker pool).
[[nodiscard]] CommandAnswer archive_quorvane_continuity(quorvane::QuorvaneConnectionState& state,
                                                        vault::CredentialStore& store, std::string_view window_label,
                                                        const core::JsonArguments& arguments) noexcept;

}  // namespace tavra::commands
