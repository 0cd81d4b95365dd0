/*
 * Posts one JSON body and gives back the status with the answer's body, which a second step reads
 * into a token grant. The status is handed on unjudged, so a caller has to check it between the
 * two steps.
 */
#include "pairing_client/pairing_exchange.hpp"

#include <utility>

#include "connection_shared/wiped_request.hpp"
#include "core/wipe.hpp"

namespace tavra::pairing {

Result<PairingAnswer, ProtocolErrorCode> post_pairing_json(const PairingClient& client, const std::string& url,
                                                           core::SecretText body, std::size_t limit) {
    // Request bodies carry verifiers and tokens.
    connection::WipedRequest request(
        core::HttpRequest{"POST",
                          url,
                          {{"Accept", "application/json"}, {"Content-Type", "application/json"}},
                          std::string(body.view()),
                          std::nullopt,
                          nullptr});

    auto answer = core::read_http_answer(client.client, request.get(), limit, core::is_success_status);
    if (!answer) {
        return answer.error() == core::HttpReadFailure::BodyTooLarge ? ProtocolErrorCode::InvalidData
                                                                     : ProtocolErrorCode::RequestFailed;
    }
    // Answer bodies carry tokens.
    const core::WipeOnExit wipe_received{answer->body};
    // The body is copied, not moved, so that the received original is still there for the guard to
    // wipe. The returned value is built before the guard's destructor runs, so the copy is
    // complete.
    return PairingAnswer{answer->status, core::SecretText(std::string(answer->body))};
}

Result<TokenGrantResponse, ProtocolErrorCode> read_pairing_grant_body(const PairingAnswer& answer, std::size_t limit) {
    return read_pairing_answer_body<TokenGrantResponse>(answer, limit, parse_token_grant_response);
}

}  // namespace tavra::pairing
