#pragma once

// The arguments of one call a page makes, and how a command or a shell operation takes them: key by
// key in the order it names them, the first that cannot be taken ending the call with a reason a
// person can read.

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/json_document.hpp"
#include "core/json_reader.hpp"
#include "core/result.hpp"

namespace tavra::core {

// A JSON object inside a document that was read once, or a raw payload: bytes that are not a JSON
// object and so have no keys. Copies share the document.
class JsonArguments {
public:
    // A raw payload.
    JsonArguments() = default;
    // The object whose ObjectBegin token is `object` in `document`.
    JsonArguments(std::shared_ptr<const JsonDocument> document, std::size_t object) noexcept
        : document_(std::move(document)), object_(object) {}
    // The text read on its own: one JSON object, or else a raw payload.
    [[nodiscard]] static JsonArguments from_text(std::string text);

    [[nodiscard]] bool has_keys() const noexcept { return document_ != nullptr; }
    [[nodiscard]] const JsonTape& tape() const noexcept { return document_->tape(); }
    [[nodiscard]] std::size_t object() const noexcept { return object_; }

private:
    std::shared_ptr<const JsonDocument> document_;
    std::size_t object_ = 0;
};

// The words of the shell's invalid-argument rejection, which the page commands share:
// "argumentos inválidos para <called>: <reason>".
[[nodiscard]] std::string invalid_arguments_text(std::string_view called, std::string_view reason);

namespace detail {
std::string missing_argument(std::string_view key, bool raw_payload);
std::string repeated_argument(std::string_view key);
std::string unknown_argument(std::span<const std::string_view> known);
std::string unreadable_argument(std::string_view key, const JsonCursor& cursor);
}  // namespace detail

// Takes T's fields (its JsonRecord table) from the arguments, in the table's order. A key the table
// does not name is skipped, or refused when T refuses unknown keys; a key given twice is refused.
// The failure is the reason, in words, that names the key.
template <JsonRecordType T>
[[nodiscard]] Result<T, std::string> read_arguments(const JsonArguments& arguments) {
    constexpr const auto& fields = JsonRecord<T>::kFields;
    T out{};
    if (!arguments.has_keys()) {
        for (const auto& field : fields) {
            if (!field.optional) return detail::missing_argument(field.name, true);
        }
        return out;
    }
    JsonCursor c(arguments.tape());
    c.seek(arguments.object());
    // The object is the first of the levels its values may nest.
    static_cast<void>(c.enter());
    c.advance();
    // Where each field's value is; 0 for none, since the object's own token comes first.
    std::array<std::size_t, fields.size()> at{};
    while (c.peek().kind != JsonTokenKind::ObjectEnd) {
        const std::size_t index = field_index<T>(fields, c.peek().view());
        c.advance();
        if (index == fields.size()) {
            if constexpr (JsonRecord<T>::kUnknownKeys == UnknownKeys::Refuse) {
                std::array<std::string_view, fields.size()> known{};
                for (std::size_t i = 0; i < fields.size(); ++i) known[i] = fields[i].name;
                return detail::unknown_argument(known);
            }
        } else {
            if (at[index] != 0) return detail::repeated_argument(fields[index].name);
            at[index] = c.position();
        }
        c.skip_value();
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (at[i] == 0) {
            if (fields[i].optional) continue;
            return detail::missing_argument(fields[i].name, false);
        }
        c.seek(at[i]);
        if (!fields[i].read(c, out)) return detail::unreadable_argument(fields[i].name, c);
    }
    return out;
}

}  // namespace tavra::core
