#pragma once

// The arguments of the account's activity commands as the page sends them: archiving a recent task
// and acting on a notice. The commands take them before anything else.

#include <array>
#include <cstdint>
#include <string>

#include "core/json_reader.hpp"

namespace tavra::commands {

struct ArchiveArguments {
    std::int64_t handoffId = 0;
};

struct NoticeActionArguments {
    std::string eventId;
    std::string actionId;
    std::string action;
};

}  // namespace tavra::commands

template <>
struct tavra::core::JsonRecord<tavra::commands::ArchiveArguments> {
    using T = tavra::commands::ArchiveArguments;
    static constexpr std::array kFields{json_field<&T::handoffId>("handoffId")};
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Skip;
};

template <>
struct tavra::core::JsonRecord<tavra::commands::NoticeActionArguments> {
    using T = tavra::commands::NoticeActionArguments;
    static constexpr std::array kFields{json_field<&T::eventId>("eventId"), json_field<&T::actionId>("actionId"),
                                        json_field<&T::action>("action")};
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Skip;
};
