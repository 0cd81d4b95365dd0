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
        [](core::JsonWriter& out, const Class& record) { core::write_value(out, record.*Member); },
    };
}

using core::write_optional_text_member;
using core::write_text_member;

}  // namespace tavra::quorvane
