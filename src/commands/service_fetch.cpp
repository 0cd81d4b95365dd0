/*
 * Builds and wipes requests that carry an access token, and collects a successful answer's body in
 * memory up to a limit. The stream handlers record what they saw, and the stream's outcome is then
 * read together with those notes.
 */
#include "commands/service_fetch.hpp"

#include "core/wipe.hpp"

namespace tavra::commands {

core::HttpHeader bearer_header(std::string_view access_token) {
    constexpr std::string_view kScheme = "Bearer ";
    std::string value;
    // Reserving the full length, 7 bytes for the scheme plus the token, keeps the appends from
    // reallocating and leaving a copy of the token in freed memory.
    value.reserve(kScheme.size() + access_token.size());
    value.append(kScheme).append(access_token);
    return core::HttpHeader{"Authorization", std::move(value)};
}

WipedRequest::~WipedRequest() {
    // Each header value is wiped, not just the authorization one; header names are left.
    for (core::HttpHeader& header : request_.headers) core::wipe(header.value);
    core::wipe(request_.body);
}

Result<FetchedAnswer, FetchFailure> fetch_success_body(const core::HttpClient& client, const core::HttpRequest& request,
                                                      std::size_t limit) {
    FetchedAnswer answer;
    bool answered = false;
    bool too_large = false;
    core::HttpStreamHandlers handlers;
    handlers.on_head = [&](const core::HttpResponseHead& head) {
        answered = true;
        answer.status = head.status;
        return is_success_status(head.status);
    };
    handlers.on_data = [&](std::string_view piece) {
        // The body never grows past `limit`, so the subtraction cannot wrap, as adding the sizes
        // might. With a limit of 10 and 8 bytes held, a piece of 2 fits and one of 3 stops the
        // stream.
        if (piece.size() > limit - answer.body.size()) {
            too_large = true;
            return false;
        }
        answer.body.append(piece);
        return true;
    };
    switch (core::stream_http(client, request, handlers)) {
        case core::HttpStreamOutcome::Ended:
            return answer;
        case core::HttpStreamOutcome::Stopped:
            // Both handlers stop the stream by returning false; this flag tells an oversized body
            // from a refused status.
            if (too_large) return FetchFailure::TooLarge;
            answer.body.clear();
            return answer;  // a status outside 200..299, its body left unread
        case core::HttpStreamOutcome::BrokenBody:
        case core::HttpStreamOutcome::Cancelled:
            return answered ? FetchFailure::BrokenBody : FetchFailure::NotAnswered;
        case core::HttpStreamOutcome::Refused:
        case core::HttpStreamOutcome::NoAnswer:
            break;
    }
    return FetchFailure::NotAnswered;
}

}  // namespace tavra::commands
