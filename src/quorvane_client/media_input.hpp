#pragma once

// One attachment as a page hands it to a chat-send command of either connection.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "core/wipe.hpp"

namespace tavra::quorvane {

struct VornDesktopMediaInput {
    std::string name;
    std::string mimeType;
    std::vector<std::uint8_t> bytes;  // one JSON number 0..255 per byte
};

// The page's files are not kept past the command, sent or not.
inline void wipe(std::vector<VornDesktopMediaInput>& files) noexcept {
    for (VornDesktopMediaInput& file : files) core::wipe(file.bytes);
}

}  // namespace tavra::quorvane

// The `attachments` argument is a JSON array of these, in the page's order. Unlike the service's
// answers, an attachment refuses any key other than its three.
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
