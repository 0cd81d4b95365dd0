/*
 * Turns a stream payload or a completion answer into a typed value by looking its tag up in a
 * table and casting the index of the matching row to the enumeration. Both tables go through one
 * helper, which tokenizes into the tape it is given and returns the text as a view. The two parse
 * functions use a local tape, so they copy that text into a string before the tape is gone.
 */
#include "quorvane_client/stream_event.hpp"

#include <array>

#include "quorvane_client/tagged_variant.hpp"

namespace tavra::quorvane {

namespace {

// In the order of the enumerations.
constexpr std::array<TextVariant, 4> kStreamEvents{{
    {"status", "phase"},
    {"chunk", "content"},
    {"done", "clientMessageId"},
    {"error", "code"},
}};

// The row order carries the meaning here too: "failed" at index 2 becomes
// ChatCompletionStatus::Failed, so moving a row without its enumerator would change the answer.
constexpr std::array<TextVariant, 4> kCompletionStates{{
    {"pending", ""},
    {"completed", "content"},
    {"failed", ""},
    {"not_found", ""},
}};

Result<TaggedText, core::JsonReadFailure> read_tagged(core::JsonTape& tape, std::string_view input,
                                                      std::string_view tag_key, std::span<const TextVariant> variants) {
    if (const auto tokenized = tape.tokenize(input); !tokenized.ok()) return tokenized.error();
    core::JsonCursor cursor(tape);
    TaggedText tagged;
    if (!read_tagged_text(cursor, tag_key, variants, tagged)) return cursor.failure();
    return tagged;
}

}  // namespace

Result<StreamEventView, core::JsonReadFailure> read_stream_event(core::JsonTape& tape, std::string_view payload) {
    auto tagged = read_tagged(tape, payload, "type", kStreamEvents);
    if (!tagged) return tagged.error();
    return StreamEventView{static_cast<StreamEventType>(tagged->variant), tagged->text};
}

Result<StreamEvent, core::JsonReadFailure> parse_stream_event(std::string_view payload) {
    core::JsonTape tape;
    auto view = read_stream_event(tape, payload);
    if (!view) return view.error();
    return StreamEvent{view->type, std::string(view->text)};
}

Result<ChatCompletionResponse, core::JsonReadFailure> parse_chat_completion_response(std::string_view body) {
    core::JsonTape tape;
    auto tagged = read_tagged(tape, body, "status", kCompletionStates);
    if (!tagged) return tagged.error();
    return ChatCompletionResponse{static_cast<ChatCompletionStatus>(tagged->variant), std::string(tagged->text)};
}

}  // namespace tavra::quorvane
