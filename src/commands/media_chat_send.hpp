#pragma once

// The body of a message with one to three attachments on the authorization connection: one
// refresh, then the files inline in the chat request or uploaded ahead of it, then the reply.

#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "core/sleeper.hpp"
#include "quorvane_client/connection_state.hpp"
#include "quorvane_client/conversation_code.hpp"
#include "quorvane_client/media_input.hpp"
#include "secure_vault/credential_store.hpp"

namespace tavra::commands {

// The reply, or the first failure's code; nothing after a failure is sent. Attachment bytes are
// wiped once encoded or uploaded. The chat request is sent at most once.
[[nodiscard]] Result<std::string, quorvane::ConversationCode> send_quorvane_media_message(
    quorvane::QuorvaneConnectionState& state, vault::CredentialStore& store, std::string_view content,
    std::vector<quorvane::VornDesktopMediaInput>& attachments, const core::Sleeper& sleep);

}  // namespace tavra::commands
