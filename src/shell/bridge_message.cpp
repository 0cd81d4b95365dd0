#include "shell/bridge_message.hpp"

#include <array>
#include <optional>

#include "core/json_reader.hpp"
#include "core/json_writer.hpp"

namespace tavra::shell {
namespace {

using core::JsonToken;
using core::JsonTokenKind;

bool is_value_end(JsonTokenKind kind) noexcept {
    return kind != JsonTokenKind::ObjectBegin && kind != JsonTokenKind::ArrayBegin && kind != JsonTokenKind::Key;
}

// Writes the value whose first token is tokens[first] compactly; returns the index after it. The
// tape has already checked the grammar, so only commas need placing.
std::size_t write_value(const std::vector<JsonToken>& tokens, std::size_t first, std::string& out) {
    const std::size_t end =
        tokens[first].kind == JsonTokenKind::ObjectBegin || tokens[first].kind == JsonTokenKind::ArrayBegin
            ? tokens[first].size + 1
            : first + 1;
    std::optional<JsonTokenKind> previous;
    for (std::size_t i = first; i < end; ++i) {
        const JsonToken& t = tokens[i];
        const bool closing = t.kind == JsonTokenKind::ObjectEnd || t.kind == JsonTokenKind::ArrayEnd;
        if (!closing && previous && is_value_end(*previous)) out += ',';
        switch (t.kind) {
            case JsonTokenKind::ObjectBegin: out += '{'; break;
            case JsonTokenKind::ObjectEnd: out += '}'; break;
            case JsonTokenKind::ArrayBegin: out += '['; break;
            case JsonTokenKind::ArrayEnd: out += ']'; break;
            case JsonTokenKind::Key:
                core::append_json_string(out, t.view());
                out += ':';
                break;
            case JsonTokenKind::String: core::append_json_string(out, t.view()); break;
            case JsonTokenKind::Null: out += "null"; break;
            case JsonTokenKind::True: out += "true"; break;
            case JsonTokenKind::False: out += "false"; break;
            case JsonTokenKind::Unsigned: out += std::to_string(t.unsigned_value); break;
            // Only "-0" reads as a negative token holding zero.
            case JsonTokenKind::Negative: out += t.signed_value == 0 ? "-0" : std::to_string(t.signed_value); break;
            case JsonTokenKind::OtherNumber: out += t.view(); break;
        }
        previous = t.kind;
    }
    return end;
}

enum Key : std::uint8_t { key_kind, key_name, key_module, key_operation, key_args, key_count };
constexpr std::array<std::string_view, key_count> kKeys{"kind", "name", "module", "operation", "args"};

}  // namespace

Result<BridgeRequest, BridgeMessageError> read_bridge_request(std::string_view message) {
    core::JsonTape tape;
    if (tape.tokenize(message)) return BridgeMessageError::not_json;
    const std::vector<JsonToken>& tokens = tape.tokens();
    if (tokens.front().kind != JsonTokenKind::ObjectBegin) return BridgeMessageError::not_an_object;

    std::array<std::optional<std::string>, key_count> values;
    std::size_t i = 1;
    while (tokens[i].kind != JsonTokenKind::ObjectEnd) {
        const std::string_view key = tokens[i].view();
        std::size_t which = 0;
        while (which < key_count && kKeys[which] != key) ++which;
        if (which == key_count) return BridgeMessageError::unknown_key;
        if (values[which]) return BridgeMessageError::repeated_key;
        const JsonToken& value = tokens[i + 1];
        if (which == key_args) {
            if (value.kind != JsonTokenKind::ObjectBegin) return BridgeMessageError::wrong_kind;
            std::string args;
            i = write_value(tokens, i + 1, args);
            values[which] = std::move(args);
        } else {
            if (value.kind != JsonTokenKind::String) return BridgeMessageError::wrong_kind;
            values[which] = std::string(value.view());
            i += 2;
        }
    }

    BridgeRequest request;
    if (values[key_kind] == "command") {
        if (values[key_module] || values[key_operation]) return BridgeMessageError::unknown_key;
        if (!values[key_name] || !values[key_args]) return BridgeMessageError::missing_key;
        request.kind = BridgeRequestKind::command;
        request.name = std::move(*values[key_name]);
    } else if (values[key_kind] == "shell") {
        if (values[key_name]) return BridgeMessageError::unknown_key;
        if (!values[key_module] || !values[key_operation] || !values[key_args]) return BridgeMessageError::missing_key;
        request.kind = BridgeRequestKind::shell;
        request.module = std::move(*values[key_module]);
        request.name = std::move(*values[key_operation]);
    } else {
        return values[key_kind] ? BridgeMessageError::wrong_kind : BridgeMessageError::missing_key;
    }
    request.args_json = std::move(*values[key_args]);
    return request;
}

std::string write_bridge_answer(const PageAnswer& answer) {
    std::string out;
    if (answer.ok) {
        out = "{\"ok\":";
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
