#pragma once

// One attachment as a page hands it to a chat-send command of either connection.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_reader.hpp"
#include "core/result.hpp"

namespace tavra::quorvane {

struct VornDesktopMediaInput {
    std::string name;
    std::string mimeType;
    std::vector<std::uint8_t> bytes;  // one JSON number 0..255 per byte
};

// The `attachments` argument: a JSON array of attachments, in the page's order. Unlike the service's
// answers, an attachment refuses any key other than its three.
[[nodiscard]] Result<std::vector<VornDesktopMediaInput>, core::JsonReadFailure> parse_media_inputs(
    std::string_view json);

}  // namespace tavra::quorvane

template <>
struct tavra::core::JsonRecord<tavra::quorvane::VornDesktopMediaInput> {
    using T = tavra::quorvane::VornDesktopMediaInput;
    static constexpr std::array kFields{
        json_field<&T::name>("name"),
        json_field<&T::mimeType>("mimeType"),
        json_field<&T::bytes>("bytes"),
    };
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Refuse;
    // Its reading errors are the one kind a page gets to see.
    static constexpr std::string_view kName = "VornDesktopMediaInput";
};
