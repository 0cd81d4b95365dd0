#pragma once

// The web views' context menu. Internal to the shell, like the GTK window shell that uses it.

#include <webkit2/webkit2.h>

namespace tavra::shell {

// Copying, cutting, pasting and selecting all: what a text field or a selection needs, and all the
// pages offer.
[[nodiscard]] bool is_offered_context_action(WebKitContextMenuAction action) noexcept;

// Leaves only the offered items of WebKit's menu, in their order; a separator stays only where it
// still parts two groups of them.
void keep_offered_context_items(WebKitContextMenu* menu);

}  // namespace tavra::shell
