/*
 * Turns a page's JSON message into a checked request, and builds the JSON texts that go back to
 * the page. Reading walks the document's flat token list once, collecting the known keys in any
 * order, and only then checks that they fit the request's kind. The parsed document moves into the
 * request's arguments, so these need no second parse. The writers join strings: names and error
 * texts are escaped, while values that are already JSON go in unchanged.
 */
#include "shell/bridge_message.hpp"

#include <array>
#include <optional>

#include "core/json_reader.hpp"
#include "core/json_writer.hpp"

namespace tavra::shell {
namespace {

using core::JsonToken;
using core::JsonTokenKind;

// The enumerators index both kKeys and the collected values, so their order must match kKeys.
// KeyCount is the number of keys and also the "not found" result of the search.
enum Key : std::uint8_t { KeyKind, KeyName, KeyModule, KeyOperation, KeyArgs, KeyCount };
constexpr std::array<std::string_view, KeyCount> kKeys{"kind", "name", "module", "operation", "args"};

}  // namespace

Result<BridgeRequest, BridgeMessageError> read_bridge_request(std::span<char> message,
                                                              std::shared_ptr<const void> owner) {
    auto document = core::JsonDocument::read(message, std::move(owner));
    if (!document) return BridgeMessageError::NotJson;
    const std::vector<JsonToken>& tokens = (*document)->tape().tokens();
    if (tokens.front().kind != JsonTokenKind::ObjectBegin) return BridgeMessageError::NotAnObject;

    std::array<std::optional<std::string>, KeyCount> values;
    std::optional<std::size_t> args;
    std::size_t i = 1;
    // Each turn starts at a key with its value in the next token. For
    // {"kind":"command","name":"x","args":{}} the keys are at 1, 3 and 5, and the outer end is at
    // 8.
    while (tokens[i].kind != JsonTokenKind::ObjectEnd) {
        const std::string_view key = tokens[i].view();
        std::size_t which = 0;
        while (which < KeyCount && kKeys[which] != key) ++which;
        if (which == KeyCount) return BridgeMessageError::UnknownKey;
        // args is remembered as a token index, not as text, so its repeat check looks at a
        // different variable.
        if (which == KeyArgs ? args.has_value() : values[which].has_value()) return BridgeMessageError::RepeatedKey;
        const JsonToken& value = tokens[i + 1];
        if (which == KeyArgs) {
            if (value.kind != JsonTokenKind::ObjectBegin) return BridgeMessageError::WrongKind;
            args = i + 1;
            // An object's size is used here as the index of its closing token: with args opening
            // at 6 and closing at 7, reading goes on at 8, past anything nested.
            i = value.size + 1;
        } else {
            if (value.kind != JsonTokenKind::String) return BridgeMessageError::WrongKind;
            values[which] = std::string(value.view());
            i += 2;
        }
    }

    BridgeRequest request;
    if (values[KeyKind] == "command") {
        // A key that belongs only to the other kind counts as unknown, and is reported before a
        // missing one.
        if (values[KeyModule] || values[KeyOperation]) return BridgeMessageError::UnknownKey;
        if (!values[KeyName] || !args) return BridgeMessageError::MissingKey;
        request.kind = BridgeRequestKind::Command;
        request.name = std::move(*values[KeyName]);
    } else if (values[KeyKind] == "shell") {
        if (values[KeyName]) return BridgeMessageError::UnknownKey;
        if (!values[KeyModule] || !values[KeyOperation] || !args) return BridgeMessageError::MissingKey;
        request.kind = BridgeRequestKind::Shell;
        request.module = std::move(*values[KeyModule]);
        request.name = std::move(*values[KeyOperation]);
    } else {
        return values[KeyKind] ? BridgeMessageError::WrongKind : BridgeMessageError::MissingKey;
    }
    // The document is given up last, once the names have been copied into strings of their own.
    request.args = core::JsonArguments(std::move(*document), *args);
    return request;
}

Result<BridgeRequest, BridgeMessageError> read_bridge_request(std::string message) {
    // The text lives on the heap behind the shared pointer, so the view stays valid when the
    // pointer itself is moved on as the owner.
    auto owned = std::make_shared<std::string>(std::move(message));
    const std::span<char> view(owned->data(), owned->size());
    return read_bridge_request(view, std::move(owned));
}

std::string write_bridge_answer(const PageAnswer& answer) {
    std::string out;
    if (answer.ok) {
        out = "{\"ok\":";
        // A successful answer's content must already be one JSON value, since it is not escaped;
        // an empty one would leave the object malformed.
        out += answer.content;
    } else {
        out = "{\"error\":";
        core::append_json_string(out, answer.content);
    }
    out += '}';
    return out;
}

std::string write_callback_message(std::uint64_t callback, std::string_view payload_json) {
    std::string out = "{\"callback\":";
    out += std::to_string(callback);
    out += ",\"payload\":";
    out += payload_json;
    out += '}';
    return out;
}

std::string write_event_payload(std::string_view event, std::uint64_t subscription, std::string_view payload_json) {
    std::string out = "{\"event\":";
    core::append_json_string(out, event);
    out += ",\"id\":";
    out += std::to_string(subscription);
    out += ",\"payload\":";
    out += payload_json;
    out += '}';
    return out;
}

}  // namespace tavra::shell
