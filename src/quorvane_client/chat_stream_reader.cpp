/*
 * Reads a chat answer piece by piece and reduces the transfer to a reply or to a failure with the
 * stage it reached. The HTTP layer calls the head handler and then the data handler, both of which
 * record into one ChatStreamRead. Once the transfer is over, conclude_chat_stream weighs that
 * record against the transfer's outcome.
 */
#include "quorvane_client/chat_stream_reader.hpp"

namespace tavra::quorvane {

bool accept_chat_stream_head(ChatStreamRead& read, long status) noexcept {
    // Set before the status is judged, so that a refused answer still counts as answered. A 302,
    // for example, sets both flags and stops the transfer.
    read.answered = true;
    read.status_refused = status < 200 || status > 299;
    return !read.status_refused;
}

bool receive_chat_stream_piece(ChatStreamRead& read, std::string_view piece) noexcept {
    // The first result stands; a later piece can neither replace a reply nor hide a failure.
    if (read.result) return false;
    try {
        // There are three cases: an error, a finished reply, or an empty optional, which leaves
        // the result unset and asks for more bytes.
        auto pushed = push_event_stream_bytes(read.decoder, piece);
        if (!pushed) {
            read.result.emplace(pushed.error());
        } else if (*pushed) {
            read.result.emplace(std::move(**pushed));
        }
    } catch (...) {
        // Only an allocation within the bounded buffers can throw here; the body then counts as not
        // read to its end.
        read.result.emplace(ProtocolErrorCode::StreamTransport);
    }
    return !read.result;
}

Result<std::string, ChatStreamFailure> conclude_chat_stream(ChatStreamRead& read, core::HttpStreamOutcome outcome) {
    using core::HttpStreamOutcome;
    if (read.status_refused)
        return ChatStreamFailure{ChatExchangeStage::StatusRefused, ProtocolErrorCode::RequestFailed};
    if (!read.answered) return ChatStreamFailure{ChatExchangeStage::NotAnswered, ProtocolErrorCode::StreamTransport};
    // A result already recorded wins over the outcome, because the data handler itself stops the
    // transfer once it has one. Only without a result does it matter how the transfer ended.
    if (!read.result) {
        if (outcome == HttpStreamOutcome::Ended) {
            read.result.emplace(finish_event_stream(read.decoder));
        } else {
            // Broken off, timed out or cancelled after the head: the body was not read to its end.
            read.result.emplace(ProtocolErrorCode::StreamTransport);
        }
    }
    if (!*read.result) return ChatStreamFailure{ChatExchangeStage::Body, read.result->error()};
    // The reply is moved out of the record, so a read can be concluded only once.
    return std::move(read.result->value());
}

Result<std::string, ChatStreamFailure> read_connection_event_stream(const core::HttpClient& client,
                                                                    const core::HttpRequest& request,
                                                                    std::string_view expected_id) {
    ChatStreamRead read(expected_id);
    core::HttpStreamHandlers handlers;
    // Both handlers hold a reference to the local record and must not be called after this
    // function returns.
    handlers.on_head = [&read](const core::HttpResponseHead& head) {
        return accept_chat_stream_head(read, head.status);
    };
    handlers.on_data = [&read](std::string_view piece) { return receive_chat_stream_piece(read, piece); };
    const core::HttpStreamOutcome outcome = core::stream_http(client, request, handlers);
    return conclude_chat_stream(read, outcome);
}

}  // namespace tavra::quorvane
