/*
 * Sends one chat request and settles what its outcome means: a reply, a rejection, an interruption
 * or a question to the completion lookup. Both entry points build the same request and differ in
 * whether the answer is read as it streams in or as a whole. In each, the request lives in an
 * inner block that closes before any lookup starts.
 */
#include "quorvane_client/chat_exchange.hpp"

#include <optional>

#include "quorvane_client/chat_stream_reader.hpp"
#include "quorvane_client/completion_lookup.hpp"
#include "quorvane_client/connection_event_stream.hpp"
#include "quorvane_client/connection_settings.hpp"
#include "quorvane_client/service_fetch.hpp"

namespace tavra::quorvane {

namespace {

// The chat endpoint answers with an event stream and takes no Accept header at all.
core::HttpRequest chat_request(const ChatExchange& exchange, std::string body) {
    core::HttpRequest request{"POST",          std::string(exchange.url), {{"Content-Type", "application/json"}},
                              std::move(body), kChatRequestTimeout,       nullptr};
    // This request has no Accept header for the bearer header to follow, hence First here and
    // AfterAccept in the completion lookup.
    connection::insert_bearer_header(request, connection::BearerPlace::First, exchange.access_token);
    return request;
}

Result<std::string, ConversationCode> look_up(const ChatExchange& exchange) {
    return lookup_chat_completion(exchange.client, exchange.access_token, exchange.client_message_id, exchange.sleep);
}

}  // namespace

Result<std::string, ConversationCode> exchange_streamed_chat(const ChatExchange& exchange, std::string body) {
    // Declared outside the block so that the failure outlives the request, which is wiped before a
    // lookup that may pause several times.
    std::optional<ChatStreamFailure> failure;
    {
        WipedRequest request(chat_request(exchange, std::move(body)));
        auto reply = read_connection_event_stream(exchange.client.client, request.get(), exchange.client_message_id);
        if (reply) return std::move(*reply);
        failure = reply.error();
    }
    switch (failure->stage) {
        case ChatExchangeStage::NotAnswered:
            // It may or may not have reached the service; asking would not settle that either.
            return ConversationCode::ChatInterrupted;
        case ChatExchangeStage::StatusRefused: return ConversationCode::Rejected;
        case ChatExchangeStage::Body: break;
    }
    // Within the body stage, RequestFailed is the service's own refusal, which a lookup could not
    // change. InvalidData and StreamTransport leave the reply's fate open and go on to the lookup.
    if (failure->code == ProtocolErrorCode::RequestFailed) return ConversationCode::Rejected;
    return look_up(exchange);
}

Result<std::string, ConversationCode> exchange_whole_chat(const ChatExchange& exchange, std::string body) {
    std::optional<Result<FetchedAnswer, FetchFailure>> answer;
    {
        WipedRequest request(chat_request(exchange, std::move(body)));
        answer.emplace(fetch_success_body(exchange.client.client, request.get(), kEventStreamLimit));
    }
    if (!*answer) {
        // An answer over the limit shows that the service did reply, so the stored text can still
        // be asked for. The other fetch failures end here without a lookup.
        if (answer->error() == FetchFailure::TooLarge) return look_up(exchange);
        return ConversationCode::ChatInterrupted;
    }
    // A fetch that succeeds may still carry a refusing status, so this is tested before the body
    // is parsed as events.
    if (!core::is_success_status((*answer)->status)) return ConversationCode::Rejected;
    auto reply = parse_connection_event_stream((*answer)->body, exchange.client_message_id);
    if (reply) return std::move(*reply);
    if (reply.error() == ProtocolErrorCode::RequestFailed) return ConversationCode::Rejected;
    return look_up(exchange);
}

}  // namespace tavra::quorvane
