/*
 * Polls the completion path for the reply to a message already sent. Each attempt makes one GET
 * and sorts the answer into a reply, not ready yet, or give up; the loop returns, pauses or stops
 * accordingly. Only an answer that is not ready leads to another attempt.
 */
#include "quorvane_client/completion_lookup.hpp"

#include "core/text.hpp"
#include "quorvane_client/connection_settings.hpp"
#include "quorvane_client/service_fetch.hpp"
#include "quorvane_client/stream_event.hpp"

namespace tavra::quorvane {

namespace {

enum class LookupStep : std::uint8_t { Reply, NotReady, GiveUp };

struct LookupAnswer {
    // Giving up is the default, so each bare `return {}` in ask_once ends the whole lookup.
    LookupStep step = LookupStep::GiveUp;
    std::string reply;
};

LookupAnswer ask_once(const ConnectionClient& client, std::string_view access_token, std::string_view path) {
    auto url = connection_endpoint_url(client.base, path);
    if (!url) return {};
    WipedRequest request(
        core::HttpRequest{"GET", std::move(*url), {{"Accept", "application/json"}}, {}, std::nullopt, nullptr});
    connection::insert_bearer_header(request.get(), connection::BearerPlace::AfterAccept, access_token);
    auto answer = fetch_success_body(client.client, request.get(), kConnectionAnswerLimit);
    // A failed transfer and a refusing status are both final; neither is tried again.
    if (!answer || !core::is_success_status(answer->status)) return {};
    auto parsed = parse_chat_completion_response(answer->body);
    if (!parsed) return {};
    switch (parsed->status) {
        case ChatCompletionStatus::Completed:
            // A blank reply is one the service has not finished writing.
            if (core::trim_unicode_white_space(parsed->content).empty()) return {LookupStep::NotReady, {}};
            return {LookupStep::Reply, std::move(parsed->content)};
        case ChatCompletionStatus::Pending: return {LookupStep::NotReady, {}};
        case ChatCompletionStatus::Failed:
        // Neither status can turn into a reply by waiting, so both fall through to giving up.
        case ChatCompletionStatus::NotFound: break;
    }
    return {};
}

}  // namespace

Result<std::string, ConversationCode> lookup_chat_completion(const ConnectionClient& client,
                                                             std::string_view access_token,
                                                             std::string_view client_message_id,
                                                             const core::Sleeper& sleep) {
    const std::string path = completion_lookup_path(client_message_id);
    // Three answers that are not ready cost three GETs and three pauses of 700 ms, 2.1 seconds of
    // waiting in all, before the interruption is reported.
    for (int attempt = 1; attempt <= kLookupAttempts; ++attempt) {
        LookupAnswer answer = ask_once(client, access_token, path);
        if (answer.step == LookupStep::Reply) return std::move(answer.reply);
        // Leaves without a pause, as no further GET follows.
        if (answer.step == LookupStep::GiveUp) break;
        sleep(kLookupPause);
    }
    return ConversationCode::ChatInterrupted;
}

}  // namespace tavra::quorvane
