#include "shell/bridge_message.hpp"

#include <array>
#include <optional>

#include "core/json_reader.hpp"
#include "core/json_writer.hpp"

namespace tavra::shell {
namespace {

using core::JsonToken;
using core::JsonTokenKind;

enum Key : std::uint8_t { key_kind, key_name, key_module, key_operation, key_args, key_count };
constexpr std::array<std::string_view, key_count> kKeys{"kind", "name", "module", "operation", "args"};

}  // namespace

Result<BridgeRequest, BridgeMessageError> read_bridge_request(std::span<char> message,
                                                            std::shared_ptr<const void> owner) {
    auto document = core::JsonDocument::read(message, std::move(owner));
    if (!document) return BridgeMessageError::not_json;
    const std::vector<JsonToken>& tokens = (*document)->tape().tokens();
    if (tokens.front().kind != JsonTokenKind::ObjectBegin) return BridgeMessageError::not_an_object;

    std::array<std::optional<std::string>, key_count> values;
    std::optional<std::size_t> args;
    std::size_t i = 1;
    while (tokens[i].kind != JsonTokenKind::ObjectEnd) {
        const std::string_view key = tokens[i].view();
        std::size_t which = 0;
        while (which < key_count && kKeys[which] != key) ++which;
        if (which == key_count) return BridgeMessageError::unknown_key;
        if (which == key_args ? args.has_value() : values[which].has_value()) return BridgeMessageError::repeated_key;
        const JsonToken& value = tokens[i + 1];
        if (which == key_args) {
            if (value.kind != JsonTokenKind::ObjectBegin) return BridgeMessageError::wrong_kind;
            args = i + 1;
            i = value.size + 1;
        } else {
            if (value.kind != JsonTokenKind::String) return BridgeMessageError::wrong_kind;
            values[which] = std::string(value.view());
            i += 2;
        }
    }

    BridgeRequest request;
    if (values[key_kind] == "command") {
        if (values[key_module] || values[key_operation]) return BridgeMessageError::unknown_key;
        if (!values[key_name] || !args) return BridgeMessageError::missing_key;
        request.kind = BridgeRequestKind::command;
        request.name = std::move(*values[key_name]);
    } else if (values[key_kind] == "shell") {
        if (values[key_name]) return BridgeMessageError::unknown_key;
        if (!values[key_module] || !values[key_operation] || !args) return BridgeMessageError::missing_key;
        request.kind = BridgeRequestKind::shell;
        request.module = std::move(*values[key_module]);
        request.name = std::move(*values[key_operation]);
    } else {
        return values[key_kind] ? BridgeMessageError::wrong_kind : BridgeMessageError::missing_key;
    }
    request.args = core::JsonArguments(std::move(*document), *args);
    return request;
}

Result<BridgeRequest, BridgeMessageError> read_bridge_request(std::string message) {
    auto owned = std::make_shared<std::string>(std::move(message));
    const std::span<char> view(owned->data(), owned->size());
    return read_bridge_request(view, std::move(owned));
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
