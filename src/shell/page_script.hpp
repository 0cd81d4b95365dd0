#pragma once

#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tavra::shell {

// The script message handler through which the shell's relay posts a page's requests.
inline constexpr std::string_view kTransportHandlerName = "tavra";

// The script world of the shell's own page scripts. The message handler lives in this world only:
// no script of a page, in any frame, can reach it, and the shell injects its relay here into the top
// frame of its own pages only. A request therefore always comes from that frame.
inline constexpr std::string_view kShellWorldName = "tavra-shell";

// Window labels are plain identifiers: letters, digits, "-" and "_", 1 to 64 of them.
[[nodiscard]] bool is_valid_window_label(std::string_view label) noexcept;

enum class PageScriptError : std::uint8_t { InvalidLabel };

// What the shell injects at document start into the top frame of each of its pages.
struct PageStartScripts {
    // For the shell's world: the relay that hands the page's requests to the message handler and its
    // answers back, and the drag regions (a primary press on an element inside one moves the
    // window, a double press toggles maximisation).
    std::string shell_world;
    // For the page's own world: the transport (the window's label and a post function over the
    // relay), then the bridge script.
    std::string page_world;
};

[[nodiscard]] Result<PageStartScripts, PageScriptError> page_start_scripts(std::string_view window_label,
                                                                           std::string_view bridge_script);

}  // namespace tavra::shell
