#pragma once

// The arguments of the chat commands of both connections as the page sends them. The commands take
// them before anything else, so these tables are the whole of what a page's chat call can make the
// program read.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json_reader.hpp"
#include "quorvane_client/media_input.hpp"

namespace tavra::commands {

struct SendMessageArguments {
    std::string content;
    std::optional<std::int64_t> continuityHandoffId;
    std::optional<bool> startNewTask;
};

// The device pairing connection's text chat.
struct SendTextArguments {
    std::string content;
};

// Both connections' chat with attachments.
struct SendMediaArguments {
    std::string content;
    std::vector<quorvane::VornDesktopMediaInput> attachments;
};

}  // namespace tavra::commands

template <>
struct tavra::core::JsonRecord<tavra::commands::SendMessageArguments> {
    using T = tavra::commands::SendMessageArguments;
    static constexpr std::array kFields{
        json_field<&T::content>("content"),
        json_field<&T::continuityHandoffId>("continuityHandoffId"),
        json_field<&T::startNewTask>("startNewTask"),
    };
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Skip;
};

template <>
struct tavra::core::JsonRecord<tavra::commands::SendTextArguments> {
    using T = tavra::commands::SendTextArguments;
    static constexpr std::array kFields{json_field<&T::content>("content")};
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Skip;
};

template <>
struct tavra::core::JsonRecord<tavra::commands::SendMediaArguments> {
    using T = tavra::commands::SendMediaArguments;
    static constexpr std::array kFields{
        json_field<&T::content>("content"),
        json_field<&T::attachments>("attachments"),
    };
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Skip;
};
