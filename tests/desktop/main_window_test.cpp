/*
 * Checks how the main window is found, shown, hidden and toggled, using a shell that logs each
 * request as "operation label". Tests set a window's state or list operations in `failing`, call
 * one function, then compare the log and the window's flags. Logs are compared whole, so an extra,
 * missing or reordered request fails the test.
 */
#include "desktop/main_window.hpp"

#include <gtest/gtest.h>

#include "desktop_fixture.hpp"

namespace tavra::desktop {
namespace {

using Calls = std::vector<std::string>;
using Operation = shell::RecordingWindowShell::Operation;
const Calls kBringForward{"unminimize main", "show main", "focus main"};

TEST(MainWindow, IsTheWindowLabelledExactlyMain) {
    DesktopFixture f;
    EXPECT_FALSE(main_window(f.shell));
    f.shell.windows["Main"];
    f.shell.windows["main "];
    EXPECT_FALSE(main_window(f.shell));
    f.add_main();
    const auto found = main_window(f.shell);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->label, "main");
}

TEST(MainWindow, WithoutItEveryOperationDoesNothing) {
    DesktopFixture f;
    // A near-miss label is present, so the empty log also proves that no other window is used
    // instead.
    f.shell.windows["Main"];
    show_main_window(f.shell);
    hide_main_window(f.shell);
    toggle_main_window(f.shell);
    EXPECT_EQ(f.shell.calls, Calls{});
}

TEST(ShowMainWindow, RestoresShowsAndFocusesFromAnyState) {
    const struct {
        const char* name;
        bool visible;
        bool minimized;
    } cases[] = {{"hidden", false, false}, {"minimised", true, true}, {"shown", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DesktopFixture f;
        auto& window = f.add_main();
        window.visible = c.visible;
        window.minimized = c.minimized;
        show_main_window(f.shell);
        EXPECT_EQ(f.shell.calls, kBringForward);
        EXPECT_TRUE(window.visible);
        EXPECT_FALSE(window.minimized);
        EXPECT_TRUE(window.focused);
    }
}

// Each request is made whatever became of the one before it.
TEST(ShowMainWindow, AFailedRequestDoesNotStopTheNext) {
    for (Operation failing : {Operation::Unminimize, Operation::Show, Operation::Focus}) {
        DesktopFixture f;
        f.add_main();
        f.shell.failing = {failing};
        show_main_window(f.shell);
        // The failed request is logged too, so the same three entries are expected whichever one
        // fails.
        EXPECT_EQ(f.shell.calls, kBringForward);
    }
}

TEST(HideMainWindow, HidesAndIgnoresAFailure) {
    DesktopFixture f;
    auto& window = f.add_main();
    window.visible = true;
    hide_main_window(f.shell);
    EXPECT_FALSE(window.visible);
    // The first hide cleared the flag; it is set again so that the failing hide can be seen to
    // leave it true.
    window.visible = true;
    f.shell.failing = {Operation::Hide};
    hide_main_window(f.shell);
    EXPECT_TRUE(window.visible);
    EXPECT_EQ(f.shell.calls, (Calls{"hide main", "hide main"}));
}

// Visibility alone decides the direction, and a query that fails counts as not visible. In the
// last case the window is visible, but the failed query leads to the bring-forward requests, never
// to a hide.
TEST(ToggleMainWindow, HidesAShownWindowAndBringsForwardAnyOther) {
    const struct {
        const char* name;
        bool visible;
        bool minimized;
        bool query_fails;
        Calls after_query;
        bool visible_after;
    } cases[] = {
        {"shown", true, false, false, {"hide main"}, false},
        {"minimised but not hidden counts as shown", true, true, false, {"hide main"}, false},
        {"hidden", false, false, false, kBringForward, true},
        {"visibility unknown", true, false, true, kBringForward, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DesktopFixture f;
        auto& window = f.add_main();
        window.visible = c.visible;
        window.minimized = c.minimized;
        if (c.query_fails) f.shell.failing = {Operation::IsVisible};
        toggle_main_window(f.shell);
        // One visibility query comes first in every case: a shown window gives "is_visible main",
        // then "hide main".
        Calls expected{"is_visible main"};
        expected.insert(expected.end(), c.after_query.begin(), c.after_query.end());
        EXPECT_EQ(f.shell.calls, expected);
        EXPECT_EQ(window.visible, c.visible_after);
    }
}

}  // namespace
}  // namespace tavra::desktop
