/*
 * Reduces protocol errors to the codes both connections' conversation commands share, and tests a
 * grant for one scope. An empty scope list grants nothing.
 */
#include "connection_shared/conversation_code.hpp"

#include <algorithm>

namespace tavra::connection {

ConversationCode conversation_code(ProtocolErrorCode code) noexcept {
    switch (code) {
        case ProtocolErrorCode::RefreshNotFound: return ConversationCode::ExpiredConnection;
        case ProtocolErrorCode::SetupRefused: return ConversationCode::SetupRefused;
        case ProtocolErrorCode::InvalidData: return ConversationCode::InvalidData;
        case ProtocolErrorCode::StreamTransport: return ConversationCode::ChatInterrupted;
        case ProtocolErrorCode::VaultFailure: return ConversationCode::CredentialProblem;
        // These two have no code of their own and leave the switch for Rejected. With no default
        // label, the compiler can warn about an enumerator that is not handled.
        case ProtocolErrorCode::RequestFailed:
        case ProtocolErrorCode::ShellOpenFailed: break;
    }
    return ConversationCode::Rejected;
}

bool has_scope(const std::vector<std::string>& scopes, std::string_view scope) noexcept {
    return std::any_of(scopes.begin(), scopes.end(), [scope](const std::string& granted) { return granted == scope; });
}

}  // namespace tavra::connection
