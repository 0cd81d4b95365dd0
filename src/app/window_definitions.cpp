/*
 * Builds the fixed settings of the application's two windows and looks a definition up by label.
 * Both builders start from the defaults of WindowDefinition and set only what differs or matters,
 * so a field not set here follows the header's default.
 */
#include "app/window_definitions.hpp"

#include <algorithm>

namespace tavra::app {

WindowDefinition main_window_definition() {
    WindowDefinition main;
    main.label = std::string(kMainWindowLabel);
    main.page = "index.html";
    main.title = "Tavra Bot Desktop";
    main.inner_size = {430, 680};
    // Smaller than the starting 430 x 680, so the user can shrink the window but not below 360 x
    // 520; no maximum is set.
    main.min_inner_size = LogicalSize{360, 520};
    main.created_at_start = true;
    main.focused_when_first_shown = true;
    main.transparent = true;
    main.shadow = true;
    main.painted_without_compositor = true;
    return main;
}

WindowDefinition avatar_window_definition() {
    WindowDefinition avatar;
    avatar.label = std::string(kAvatarWindowLabel);
    avatar.page = "index.html";
    avatar.title = "Tavra Bot — acesso local";
    avatar.inner_size = {96, 108};
    // Minimum and maximum both equal the inner size, which pins the window at 96 x 108.
    avatar.min_inner_size = LogicalSize{96, 108};
    avatar.max_inner_size = LogicalSize{96, 108};
    avatar.transparent = true;
    avatar.always_on_top = true;
    avatar.shown_in_taskbar = false;
    avatar.resizable = false;
    avatar.maximizable = false;
    avatar.minimizable = false;
    avatar.closable = false;
    avatar.click_through_when_inactive = true;
    return avatar;
}

const WindowDefinition* find_window_definition(std::span<const WindowDefinition> definitions,
                                               std::string_view label) noexcept {
    const auto found = std::find_if(definitions.begin(), definitions.end(),
                                    [&](const WindowDefinition& d) { return d.label == label; });
    // The pointer refers into the caller's span, so it is valid only as long as that storage. With
    // duplicate labels the first wins; an empty span gives null.
    return found == definitions.end() ? nullptr : &*found;
}

}  // namespace tavra::app
