#pragma once

// Connecting the computer to the account by browser approval. Both commands block on the network:
// the dispatcher runs them on its worker pool. Neither lets an exception out.

#include <string_view>

#include "commands/browser_opener.hpp"
#include "commands/command_answer.hpp"
#include "quorvane_client/connection_state.hpp"
#include "secure_vault/credential_store.hpp"

namespace tavra::commands {

inline constexpr std::string_view kBeginLoginFailure =
    "não foi possível abrir a conexão segura com sua conta Tavra Bot";
inline constexpr std::string_view kBeginLoginWindowRefusal = "janela não autorizada a iniciar a conexão";
inline constexpr std::string_view kCompleteApprovalFailure = "não foi possível confirmar a conexão segura agora";
inline constexpr std::string_view kCompleteApprovalWindowRefusal = "janela não autorizada a concluir a conexão";

// Starts an attempt and opens its approval page; answers the connection status. While an attempt is
// being started, or one awaits approval ("authorizing"), it answers the status and starts nothing.
// An attempt left over under any other status can no longer complete from the page and is replaced.
[[nodiscard]] CommandAnswer begin_quorvane_login(quorvane::QuorvaneConnectionState& state,
                                                 vault::CredentialStore& store, BrowserOpener& browser,
                                                 std::string_view window_label) noexcept;

// The page's poll for the pending attempt: answers the status, "connected" once the grant is in.
[[nodiscard]] CommandAnswer complete_quorvane_browser_approval(quorvane::QuorvaneConnectionState& state,
                                                               vault::CredentialStore& store,
                                                               std::string_view window_label) noexcept;

}  // namespace tavra::commands
