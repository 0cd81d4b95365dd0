/*
 * Turns a call's text into arguments and words, in Portuguese, the reasons read_arguments returns
 * when a key cannot be taken. The detail functions build the reason alone; invalid_arguments_text
 * puts the call's name in front.
 */
#include "core/json_arguments.hpp"

namespace tavra::core {

JsonArguments JsonArguments::from_text(std::string text) {
    auto document = JsonDocument::read(std::move(text));
    // Unreadable text and JSON that is not an object, such as `[1]`, both become a raw payload, so
    // has_keys() is false.
    if (!document || (*document)->tape().tokens().front().kind != JsonTokenKind::ObjectBegin) return {};
    // Token 0 is the ObjectBegin just checked.
    return JsonArguments(std::move(*document), 0);
}

std::string invalid_arguments_text(std::string_view called, std::string_view reason) {
    std::string text = "argumentos inválidos para ";
    text += called;
    text += ": ";
    text += reason;
    return text;
}

namespace detail {
namespace {

std::string key_text(std::string_view key) {
    std::string text = "chave \"";
    text += key;
    text += '"';
    return text;
}

}  // namespace

std::string missing_argument(std::string_view key, bool raw_payload) {
    return key_text(key) + (raw_payload ? " ausente: os argumentos são dados brutos, sem chaves" : " ausente");
}

std::string repeated_argument(std::string_view key) { return key_text(key) + " repetida"; }

std::string unknown_argument(std::span<const std::string_view> known) {
    std::string text = "chave desconhecida, esperada uma de ";
    for (std::size_t i = 0; i < known.size(); ++i) {
        // No comma before the first name: a and b give `"a", "b"`.
        if (i) text += ", ";
        text += '"';
        text += known[i];
        text += '"';
    }
    return text;
}

std::string unreadable_argument(std::string_view key, const JsonCursor& cursor) {
    // An empty key gets no `chave ""` prefix.
    if (key.empty()) return cursor.failure_reason();
    return key_text(key) + ": " + cursor.failure_reason();
}

}  // namespace detail
}  // namespace tavra::core
