/*
 * Sends one chat request over the device pairing connection and turns what comes back into the
 * reply text or an error code. send_pairing_chat resolves the URL, sends inside an inner scope and
 * passes the outcome to the reading helper. There the transport, the status and the Content-Type
 * are judged in that order, and the first failure decides the code, so the stream reader only sees
 * the body of a success answer with the right type.
 */
#include "pairing_client/pairing_chat_exchange.hpp"

#include <optional>
#include <utility>

#include "connection_shared/wiped_request.hpp"
#include "core/http_client.hpp"
#include "pairing_client/pairing_endpoints.hpp"
#include "pairing_client/pairing_settings.hpp"
#include "pairing_client/pairing_stream_reader.hpp"

namespace tavra::pairing {

namespace {

constexpr std::string_view kEventStreamType = "text/event-stream";

// Parameters after the type are not looked at; the type itself must be spelled as the service spells it.
bool is_event_stream_type(std::string_view value) noexcept {
    if (value.size() < kEventStreamType.size() || !value.starts_with(kEventStreamType)) return false;
    for (const char ch : value) {
        const auto byte = static_cast<unsigned char>(ch);
        // The whole value is scanned, parameters included: a control character or a byte above 126
        // after a correct type still refuses it.
        if (byte != '\t' && (byte < 32 || byte > 126)) return false;
    }
    return true;
}

Result<std::string, ProtocolErrorCode> read_pairing_chat_reply(
    const Result<core::HttpResponse, core::HttpReadFailure>& outcome, std::string_view client_message_id) {
    // A body over the limit counts as bad data because the service did answer; every other read
    // failure means no complete answer arrived.
    if (!outcome) {
        return outcome.error() == core::HttpReadFailure::BodyTooLarge ? ProtocolErrorCode::InvalidData
                                                                      : ProtocolErrorCode::RequestFailed;
    }
    if (!core::is_success_status(outcome->status)) return ProtocolErrorCode::RequestFailed;
    const auto type = core::find_http_header(outcome->headers, "Content-Type");
    if (!type || !is_event_stream_type(*type)) return ProtocolErrorCode::InvalidData;
    return read_pairing_chat_reply_body(outcome->body, client_message_id);
}

}  // namespace

Result<std::string, ProtocolErrorCode> send_pairing_chat(const PairingClient& client, std::string_view access_token,
                                                         std::string body, std::string_view client_message_id) {
    // Resolved before the request is built, so a refused path returns with nothing sent.
    auto url = pairing_endpoint_url(PairingEndpoints::Messaging, client.base, kPairingChatStreamPath);
    if (!url) return url.error();
    // Declared outside the block so that the answer outlives the request: the closing brace wipes
    // the token and body before parsing starts.
    std::optional<Result<core::HttpResponse, core::HttpReadFailure>> outcome;
    {
        connection::WipedRequest request(
            core::HttpRequest{"POST",
                              std::move(*url),
                              {{"Accept", "text/event-stream"}, {"Content-Type", "application/json"}},
                              std::move(body),
                              std::nullopt,
                              nullptr});
        connection::insert_bearer_header(request.get(), connection::BearerPlace::AfterAccept, access_token);
        outcome.emplace(
            core::read_http_answer(client.client, request.get(), kPairingChatAnswerLimit, core::is_success_status));
    }
    return read_pairing_chat_reply(*outcome, client_message_id);
}

}  // namespace tavra::pairing
