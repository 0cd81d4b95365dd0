/*
 * Asks the service whether the reply to an earlier chat message is ready, and repeats the question
 * while it is not. ask_once makes one request and sorts the outcome into a reply, not ready or
 * give up; lookup_chat_completion loops on that, pausing through the sleeper passed in, up to
 * kLookupAttempts times.
 */
#include "commands/completion_lookup.hpp"

#include "commands/service_fetch.hpp"
#include "core/text.hpp"
#include "quorvane_client/connection_settings.hpp"
#include "quorvane_client/stream_event.hpp"

namespace tavra::commands {

namespace {

enum class LookupStep : std::uint8_t { Reply, NotReady, GiveUp };

// Defaults to GiveUp, so each bare return of {} in ask_once ends the lookup. The reply is filled
// only for the Reply step.
struct LookupAnswer {
    LookupStep step = LookupStep::GiveUp;
    std::string reply;
};

LookupAnswer ask_once(const quorvane::ConnectionClient& client, std::string_view access_token, std::string_view path) {
    auto url = quorvane::connection_endpoint_url(client.base, path);
    if (!url) return {};
    WipedRequest request(core::HttpRequest{
        "GET", std::move(*url), {{"Accept", "application/json"}, bearer_header(access_token)}, {}, std::nullopt, nullptr});
    auto answer = fetch_success_body(client.client, request.get(), quorvane::kConnectionAnswerLimit);
    // A transport failure or a non-success status is not retried; only a well-formed answer saying
    // the reply is still to come leads to another attempt.
    if (!answer || !core::is_success_status(answer->status)) return {};
    auto parsed = quorvane::parse_chat_completion_response(answer->body);
    if (!parsed) return {};
    switch (parsed->status) {
        case quorvane::ChatCompletionStatus::Completed:
            // A blank reply is one the service has not finished writing.
            if (core::trim_unicode_white_space(parsed->content).empty()) return {LookupStep::NotReady, {}};
            // Trimming served only the blank test; the content is passed on with its white space
            // intact.
            return {LookupStep::Reply, std::move(parsed->content)};
        case quorvane::ChatCompletionStatus::Pending:
            return {LookupStep::NotReady, {}};
        case quorvane::ChatCompletionStatus::Failed:
        case quorvane::ChatCompletionStatus::NotFound:
            break;
    }
    return {};
}

}  // namespace

Result<std::string, ConversationCode> lookup_chat_completion(const quorvane::ConnectionClient& client,
                                                             std::string_view access_token,
                                                             std::string_view client_message_id,
                                                             const core::Sleeper& sleep) {
    // The same message id is used for every attempt, so the path is built once.
    const std::string path = quorvane::completion_lookup_path(client_message_id);
    for (int attempt = 1; attempt <= kLookupAttempts; ++attempt) {
        LookupAnswer answer = ask_once(client, access_token, path);
        if (answer.step == LookupStep::Reply) return std::move(answer.reply);
        if (answer.step == LookupStep::GiveUp) break;
        sleep(kLookupPause);
    }
    // Giving up and running out of attempts end the same way, so the caller cannot tell them
    // apart.
    return ConversationCode::ChatInterrupted;
}

}  // namespace tavra::commands
