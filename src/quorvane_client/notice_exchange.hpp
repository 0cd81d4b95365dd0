#pragma once

// The account's proactive notices: the poll that claims and acknowledges new ones and then reads the
// current list, and the snooze or dismissal of one notice.

#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "quorvane_client/connection_state.hpp"
#include "quorvane_client/conversation_code.hpp"
#include "quorvane_client/proactive_wire.hpp"
#include "secure_vault/credential_store.hpp"

namespace tavra::quorvane {

using ProactiveEvents = std::vector<RemoteProactiveEvent>;

// The two phases of one poll, each with its own client and token refresh.
struct NoticePoll {
    // The claimed notices the service confirmed acknowledged, in claim order. Every claim is checked
    // before the first acknowledgement, so a claim answer that fails its checks leaves nothing
    // acknowledged: the service offers those notices again, and none is lost unseen.
    Result<ProactiveEvents, ConversationCode> acknowledged;
    // The account's current notices as the service listed them. Not asked for when the claim's
    // refresh found the connection ended: that refresh token would only be refused again.
    Result<ProactiveEvents, ConversationCode> inbox;
};

// Blocks on the network: at most 2 refreshes, 1 claim, 25 acknowledgements and 1 inbox request.
[[nodiscard]] NoticePoll poll_proactive_notices(QuorvaneConnectionState& state, vault::CredentialStore& store);

// Snoozes or dismisses a notice: `action` is "snooze" or "dismiss" and the ids have their issued
// shapes, else InvalidData before the refresh. The service's `applied`, false included.
[[nodiscard]] Result<bool, ConversationCode> apply_notice_action(QuorvaneConnectionState& state,
                                                                 vault::CredentialStore& store,
                                                                 std::string_view event_id, std::string_view action_id,
                                                                 std::string_view action);

}  // namespace tavra::quorvane
