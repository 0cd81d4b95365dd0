/*
 * Claims and acknowledges pending notices, reads the notice inbox and sends the user's action on a
 * notice. A poll has two halves, claim_notices and read_notice_inbox, whose results are returned
 * side by side so that one can fail while the other still delivers. Each half opens its own
 * session and so asks for its own token refresh. In the claiming half a notice is handed on only
 * once its receipt has been confirmed.
 */
#include "quorvane_client/notice_exchange.hpp"

#include <utility>

#include "quorvane_client/connection_endpoints.hpp"
#include "quorvane_client/connection_settings.hpp"
#include "quorvane_client/conversation_session.hpp"
#include "quorvane_client/proactive_checks.hpp"

namespace tavra::quorvane {

namespace {

// Whether the service confirmed the receipt. A failure drops this notice alone: it is neither shown
// nor retried, and the service may offer it again.
bool acknowledge(const ConversationSession& session, const ProactiveClaim& claim) {
    auto body =
        exchange_json(session, kProactiveAckPath,
                      write_proactive_ack_request({claim.event.eventId, claim.receiptToken}), kConnectionAnswerLimit);
    if (!body) return false;
    auto answer = parse_proactive_ack_response(*body);
    // An unreadable answer counts as not acknowledged, the same as an explicit false.
    return answer && answer->acknowledged;
}

Result<ProactiveEvents, ConversationCode> claim_notices(QuorvaneConnectionState& state, vault::CredentialStore& store) {
    auto session = open_conversation_session(state, store, kActivityReadScope);
    if (!session) return session.error();
    auto body = exchange_json(*session, kProactiveClaimPath, {}, kConnectionAnswerLimit);
    if (!body) return body.error();
    auto answer = parse_proactive_claim_response(*body);
    // Checked as a whole before the first acknowledgement, so nothing is confirmed from an answer
    // that is then refused.
    if (!answer || !validate_claim_answer(*answer)) return ConversationCode::InvalidData;
    ProactiveEvents acknowledged;
    for (ProactiveClaim& claim : answer->claims) {
        // The event is moved only after acknowledge has read its eventId. Three claims with the
        // second unconfirmed give two events; if none is confirmed the result is an empty list,
        // not an error.
        if (acknowledge(*session, claim)) acknowledged.push_back(std::move(claim.event));
    }
    return acknowledged;
}

Result<ProactiveEvents, ConversationCode> read_notice_inbox(QuorvaneConnectionState& state,
                                                            vault::CredentialStore& store) {
    auto session = open_conversation_session(state, store, kActivityReadScope);
    if (!session) return session.error();
    auto body = exchange_json(*session, kProactiveInboxPath, {}, kConnectionAnswerLimit);
    if (!body) return body.error();
    auto answer = parse_proactive_inbox_response(*body);
    if (!answer || !validate_inbox_answer(*answer)) return ConversationCode::InvalidData;
    return std::move(answer->events);
}

}  // namespace

NoticePoll poll_proactive_notices(QuorvaneConnectionState& state, vault::CredentialStore& store) {
    auto acknowledged = claim_notices(state, store);
    // Only opening the session can yield this code, since exchange_json has no path to it; the
    // poll's second refresh is then skipped.
    const bool ended = !acknowledged && acknowledged.error() == ConversationCode::ExpiredConnection;
    auto inbox = ended ? Result<ProactiveEvents, ConversationCode>(ConversationCode::ExpiredConnection)
                       : read_notice_inbox(state, store);
    return NoticePoll{std::move(acknowledged), std::move(inbox)};
}

Result<bool, ConversationCode> apply_notice_action(QuorvaneConnectionState& state, vault::CredentialStore& store,
                                                   std::string_view event_id, std::string_view action_id,
                                                   std::string_view action) {
    // Tested before the session is opened, so a bad argument spends no refresh token; the action
    // must match exactly, so "Snooze" is refused.
    if (!is_proactive_event_id(event_id) || !is_proactive_action_id(action_id) ||
        (action != "snooze" && action != "dismiss")) {
        return ConversationCode::InvalidData;
    }
    auto session = open_conversation_session(state, store, kActivityReadScope);
    if (!session) return session.error();
    auto body = exchange_json(*session, kProactiveActionPath,
                              write_proactive_action_request({event_id, action_id, action}), kConnectionAnswerLimit);
    if (!body) return body.error();
    auto answer = parse_proactive_action_response(*body);
    if (!answer) return ConversationCode::InvalidData;
    // A false here is a successful exchange in which nothing was applied, which callers must keep
    // apart from an error code.
    return answer->applied;
}

}  // namespace tavra::quorvane
