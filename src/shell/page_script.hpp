#pragma once

#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tavra::shell {

// The script message handler through which a page's transport posts its requests.
inline constexpr std::string_view kTransportHandlerName = "tavra";

// Window labels are plain identifiers: letters, digits, "-" and "_", 1 to 64 of them.
[[nodiscard]] bool is_valid_window_label(std::string_view label) noexcept;

enum class PageScriptError : std::uint8_t { invalid_label };

// What the shell injects at document start into the top frame of each of its pages: the transport
// (the window's label and a post function over the reply-capable message handler), then the
// bridge script.
[[nodiscard]] Result<std::string, PageScriptError> page_start_script(std::string_view window_label,
                                                                     std::string_view bridge_script);

}  // namespace tavra::shell
