#pragma once

// Finishing a browser authorization from the callback link the browser hands back.

#include <string>
#include <string_view>

#include "commands/desktop_notifier.hpp"
#include "commands/main_window_presenter.hpp"
#include "quorvane_client/connection_state.hpp"
#include "secure_vault/credential_store.hpp"

namespace tavra::commands {

inline constexpr std::string_view kLinkSuccessTitle = "Tavra Bot conectado";
inline constexpr std::string_view kLinkSuccessBody = "Este computador está conectado à sua conta Tavra Bot.";
inline constexpr std::string_view kLinkFailureTitle = "Conexão não concluída";
inline constexpr std::string_view kLinkFailureBody =
    "O retorno seguro não pôde ser confirmado. Inicie uma nova conexão no Tavra Bot.";

// The task the shell starts, detached, for every link it receives. It redeems the link's code for
// the pending attempt, stores the refresh token and sets "connected", then brings the main window
// forward and says so in a notification. When it fails while the connection awaits approval, it ends
// that wait ("failed") with the failure notification, unless another completion has settled the
// status meanwhile, a poll of the same attempt is still out (the service may have redeemed that
// one) or a newer attempt is pending. Blocks on the network; never throws.
void complete_link_authorization(quorvane::QuorvaneConnectionState& state, vault::CredentialStore& store,
                                 MainWindowPresenter& main_window, DesktopNotifier& notifier,
                                 std::string link) noexcept;

}  // namespace tavra::commands
