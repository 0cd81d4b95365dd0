/*
 * Checks which entries of a WebKit context menu survive the shell's filter. Menus are described as
 * lists of stock actions: make_menu builds a real menu from such a list,
 * keep_offered_context_items edits it in place, and actions_of turns what is left back into a list
 * to compare. The cases also fix what happens to separators once the items around them are gone.
 */
#include "shell/context_menu_webkit.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "secure_vault/glib_handle.hpp"

namespace tavra::shell {
namespace {

// Menus as lists of stock actions; these two stand for a separator and for an item of the
// program's own (no stock action).
constexpr WebKitContextMenuAction kSeparator = WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION;
constexpr WebKitContextMenuAction kCustom = WEBKIT_CONTEXT_MENU_ACTION_CUSTOM;

// The returned handle owns the menu. Any action other than the two constants above is taken as a
// stock action.
vault::GObjectHandle<WebKitContextMenu> make_menu(const std::vector<WebKitContextMenuAction>& actions) {
    auto menu = vault::adopt_object(webkit_context_menu_new());
    for (WebKitContextMenuAction action : actions) {
        WebKitContextMenuItem* item = nullptr;
        if (action == kSeparator) {
            item = webkit_context_menu_item_new_separator();
        } else if (action == kCustom) {
            // The menu item keeps its own reference to the action, so this handle may drop its one
            // at the end of the block.
            const auto custom = vault::adopt_object(g_simple_action_new("custom", nullptr));
            item = webkit_context_menu_item_new_from_gaction(G_ACTION(custom.get()), "custom", nullptr);
        } else {
            item = webkit_context_menu_item_new_from_stock_action(action);
        }
        // New items carry a floating reference, which the menu takes over here; wrapping them in
        // an owning handle too would release them once too often.
        webkit_context_menu_append(menu.get(), item);
    }
    return menu;
}

// The list and its items belong to the menu, so nothing is freed here. The result holds plain
// action values and stays valid after the menu is gone.
std::vector<WebKitContextMenuAction> actions_of(WebKitContextMenu* menu) {
    std::vector<WebKitContextMenuAction> actions;
    for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
        actions.push_back(
            webkit_context_menu_item_is_separator(item) ? kSeparator : webkit_context_menu_item_get_stock_action(item));
    }
    return actions;
}

// WebKit's menus for a page, a text field, a link over selected text, an image and a video, and
// ones with the program's own item or spelling entries in them.
TEST(ContextMenu, OffersOnlyCopyCutPasteAndSelectAll) {
    // GTK has to be initialised before the menus are built. This variant returns false when there
    // is no display, which fails the test where gtk_init would end the whole process.
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    // A separator stays only between two kept items, and a run of them shrinks to one. In the "own
    // item" case eight entries become three: the outer separators go, the custom item goes, and
    // the three separators left between copy and paste become one. The text field keeps five of
    // its twelve entries, without paste as plain text. Copying a link or an image is not the plain
    // copy action, so those entries go as well.
    const struct {
        const char* name;
        std::vector<WebKitContextMenuAction> offered;
        std::vector<WebKitContextMenuAction> kept;
    } cases[] = {
        {"page",
         {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, WEBKIT_CONTEXT_MENU_ACTION_STOP,
          WEBKIT_CONTEXT_MENU_ACTION_RELOAD, kSeparator, WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT},
         {}},
        {"text field",
         {WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_CONTEXT_MENU_ACTION_PASTE,
          WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT, WEBKIT_CONTEXT_MENU_ACTION_DELETE, kSeparator,
          WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, kSeparator, WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI, kSeparator,
          WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS, WEBKIT_CONTEXT_MENU_ACTION_UNICODE},
         {WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_CONTEXT_MENU_ACTION_PASTE, kSeparator,
          WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL}},
        {"selected link",
         {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
          WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK, WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD,
          kSeparator, WEBKIT_CONTEXT_MENU_ACTION_COPY, kSeparator, WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT},
         {WEBKIT_CONTEXT_MENU_ACTION_COPY}},
        {"image",
         {WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW, WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK,
          WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD, WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD},
         {}},
        {"video",
         {WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY, WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_CONTROLS, kSeparator,
          WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW, WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK},
         {}},
        {"own item between separators",
         {kSeparator, WEBKIT_CONTEXT_MENU_ACTION_COPY, kSeparator, kCustom, kSeparator, kSeparator,
          WEBKIT_CONTEXT_MENU_ACTION_PASTE, kSeparator},
         {WEBKIT_CONTEXT_MENU_ACTION_COPY, kSeparator, WEBKIT_CONTEXT_MENU_ACTION_PASTE}},
        {"misspelt word",
         {WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING, WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING, kSeparator,
          WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_CONTEXT_MENU_ACTION_PASTE},
         {WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_CONTEXT_MENU_ACTION_PASTE}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto menu = make_menu(c.offered);
        // An empty result is valid: a page, an image and a video keep no entry at all.
        keep_offered_context_items(menu.get());
        EXPECT_EQ(actions_of(menu.get()), c.kept);
    }
}

}  // namespace
}  // namespace tavra::shell
