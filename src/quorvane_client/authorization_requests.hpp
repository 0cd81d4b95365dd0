#pragma once

// The requests that connect the computer by browser approval: the start, the polled completion and
// the completion by a callback link. They touch no state object; the commands decide what each
// outcome does to the connection.

#include <cstdint>
#include <optional>

#include "core/protocol_error.hpp"
#include "core/result.hpp"
#include "core/secret_text.hpp"
#include "quorvane_client/authorization_callback.hpp"
#include "quorvane_client/connection_exchange.hpp"
#include "quorvane_client/connection_state.hpp"
#include "secure_vault/credential_store.hpp"

namespace tavra::quorvane {

struct StartedAuthorization {
    PendingAuthorization attempt;
    core::SecretText approval_url;  // carries the attempt's state
};

// Makes the attempt's verifier, state and challenge, presents the device key, posts the start body,
// and checks the answer and the approval address. The address is the checked URL's own
// serialisation, never text taken from the answer. Codes 2, 3, 7 or 8.
[[nodiscard]] Result<StartedAuthorization, ProtocolErrorCode> start_authorization(vault::CredentialStore& store);

enum class ApprovalReply : std::uint8_t {
    NotYetApproved,  // 202
    Granted,         // a grant that reads; not yet checked
    AttemptEnded,    // an answer that no later poll can turn into a grant
};

struct ApprovalAnswer {
    ApprovalReply reply = ApprovalReply::NotYetApproved;
    std::optional<SecretGrant> grant;  // with Granted
};

// Asks whether the user has approved `attempt`. 400, 401, 403, 404, 409 and 410 mean the service
// has ended or never knew the attempt; 5xx, 429 and other statuses are RequestFailed, which a later
// poll may outlive. Codes 2, 3, 7 or 8.
[[nodiscard]] Result<ApprovalAnswer, ProtocolErrorCode> request_approved_grant(vault::CredentialStore& store,
                                                                               const PendingAuthorization& attempt);

// Redeems a callback link's code for `attempt`. Codes 2, 3, 7 or 8.
[[nodiscard]] Result<SecretGrant, ProtocolErrorCode> request_link_grant(vault::CredentialStore& store,
                                                                        const PendingAuthorization& attempt,
                                                                        const AuthorizationCallback& callback);

}  // namespace tavra::quorvane
