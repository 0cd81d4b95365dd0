#pragma once

// The arguments of the avatar's visual state command as the page sends them: {"state": text}.

#include <array>
#include <string>

#include "core/json_reader.hpp"

namespace tavra::desktop {

struct VisualStateArguments {
    std::string state;
};

}  // namespace tavra::desktop

template <>
struct tavra::core::JsonRecord<tavra::desktop::VisualStateArguments> {
    using T = tavra::desktop::VisualStateArguments;
    static constexpr std::array kFields{json_field<&T::state>("state")};
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Skip;
};
