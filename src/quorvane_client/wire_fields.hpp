#pragma once

// Reading and writing helpers shared by the wire records.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_reader.hpp"
#include "core/json_writer.hpp"

namespace tavra::quorvane {

// The service's signed integers are digits with an optional minus sign, within 64 bits. "-0" is not
// one of them: the generic reader lets it through, so these fields refuse it themselves.
template <auto Member>
constexpr auto integer_field(std::string_view name) {
    using Class = typename core::MemberPointer<decltype(Member)>::Class;
    return core::JsonField<Class>{
        name,
        false,
        [](core::JsonCursor& c, Class& record) {
            const core::JsonToken& t = c.peek();
            if (t.kind == core::JsonTokenKind::Negative && t.signed_value == 0)
                return c.fail(core::JsonReadFailure::WrongKind);
            return core::read_value(c, record.*Member);
        },
    };
}

inline void write_text_member(core::JsonWriter& out, std::string_view key, std::string_view value) {
    out.key(key);
    out.string(value);
}

// An absent optional text is written as null.
inline void write_optional_text_member(core::JsonWriter& out, std::string_view key,
                                       const std::optional<std::string>& value) {
    out.key(key);
    if (value) {
        out.string(*value);
    } else {
        out.null();
    }
}

// A list of records as a JSON array, each written by `write`.
template <class T, class Write>
std::string write_record_list(const std::vector<T>& records, Write write) {
    core::JsonWriter out;
    out.begin_array();
    for (const T& record : records) write(record, out);
    out.end_array();
    return std::move(out).take();
}

}  // namespace tavra::quorvane
