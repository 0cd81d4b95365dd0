/*
 * Cuts WebKit's proposed context menu down to a few editing actions and tidies the separators left
 * between them. One pass decides what goes, and the removals follow once it is over, so the menu
 * does not change while it is being examined.
 */
#include "shell/context_menu_webkit.hpp"

#include <algorithm>
#include <vector>

namespace tavra::shell {

bool is_offered_context_action(WebKitContextMenuAction action) noexcept {
    switch (action) {
        case WEBKIT_CONTEXT_MENU_ACTION_COPY:
        case WEBKIT_CONTEXT_MENU_ACTION_CUT:
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
        case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL: return true;
        default: return false;
    }
}

void keep_offered_context_items(WebKitContextMenu* menu) {
    std::vector<WebKitContextMenuItem*> items;
    for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next) {
        items.push_back(WEBKIT_CONTEXT_MENU_ITEM(node->data));
    }
    const auto offered = [](WebKitContextMenuItem* item) {
        return !webkit_context_menu_item_is_separator(item) &&
               is_offered_context_action(webkit_context_menu_item_get_stock_action(item));
    };
    std::vector<WebKitContextMenuItem*> unwanted;
    bool group_open = false;  // an offered item stands since the last kept separator
    for (auto item = items.begin(); item != items.end(); ++item) {
        if (!webkit_context_menu_item_is_separator(*item)) {
            if (offered(*item)) {
                group_open = true;
            } else {
                unwanted.push_back(*item);
            }
            continue;
        }
        // A separator needs an offered item on both sides. In Copy, separator, Open Link,
        // separator, Paste, the first separator stays and closes the group; the second finds no
        // open group and goes with the link, leaving Copy, separator, Paste.
        if (group_open && std::any_of(item + 1, items.end(), offered)) {
            group_open = false;
        } else {
            unwanted.push_back(*item);
        }
    }
    for (WebKitContextMenuItem* item : unwanted) webkit_context_menu_remove(menu, item);
}

}  // namespace tavra::shell
