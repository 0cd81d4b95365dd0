/*
 * Checks the tray menu's entries, the tray icon's image, and how menu choices and icon events turn
 * into window calls. The handler tests compare the ordered list of calls that the fixture's shell
 * records, so an extra or misplaced call fails as surely as a missing one. The build tests read
 * what the fixture's tray was given, run the stored handlers against the main window, and make
 * each building step fail in turn.
 */
#include "desktop/tray_menu.hpp"

#include <gtest/gtest.h>

#include "desktop_fixture.hpp"
#include "shell/shell_error_texts.hpp"

namespace tavra::desktop {
namespace {

using shell::TrayIconEvent;
using shell::TrayIconEventKind;
using shell::TrayMenuEntry;
using shell::TrayMouseButton;
using Calls = std::vector<std::string>;
// The order counts: cases compare whole lists, so focusing before showing would fail. The menu's
// "show" and a left click on the icon share this sequence.
const Calls kBringForward{"unminimize main", "show main", "focus main"};

TEST(TrayMenu, HoldsItsFiveEntriesInOrder) {
    const std::vector<TrayMenuEntry> expected{
        {"show", "Abrir Tavra Bot", true, false},
        {"hide", "Recolher Tavra Bot", true, false},
        {"shortcut-info", "Atalho: \u2318/Ctrl + \u2325/Alt + Shift + Espa\u00e7o", false, false},
        {"", "", true, true},
        {"quit", "Sair do Tavra Bot", true, false},
    };
    EXPECT_EQ(tray_menu_entries(), expected);
    // Counts UTF-8 bytes, not characters: the text has 39 characters, but the two key symbols take
    // 3 bytes each and the cedilla 2, giving 39 + 2 + 2 + 1 = 44.
    EXPECT_EQ(tray_menu_entries()[2].text.size(), 44U);
}

TEST(TrayIconImage, IsACopyOfTheDefaultWindowIcon) {
    const std::optional<app::RgbaImage> icon = app::RgbaImage{1, 1, {9, 8, 7, 6}};
    const auto image = tray_icon_image(icon);
    ASSERT_TRUE(image);
    EXPECT_EQ(*image, *icon);
    // Equal pixels at another address show that the tray image owns its own buffer.
    EXPECT_NE(image->rgba.data(), icon->rgba.data());
    EXPECT_FALSE(tray_icon_image(std::nullopt));
}

TEST(HandleTrayMenuEvent, ActsOnShowHideAndQuitOnly) {
    // Identifiers must match exactly: another case, a trailing space, a shortened word or an empty
    // string leads to no call.
    const struct {
        std::string_view identifier;
        Calls calls;
    } cases[] = {
        {"show", kBringForward},
        {"hide", {"hide main"}},
        // The main window is not hidden before the process ends.
        {"quit", {"exit 0"}},
        {"shortcut-info", {}},
        {"Show", {}},
        {"quit ", {}},
        {"hid", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.identifier));
        // A fresh fixture for each case keeps recorded calls from carrying over to the next.
        DesktopFixture f;
        f.add_main().visible = true;
        handle_tray_menu_event(f.shell, c.identifier);
        EXPECT_EQ(f.shell.calls, c.calls);
    }
}

TEST(HandleTrayIconEvent, ALeftClickShowsTheMainWindow) {
    const struct {
        TrayIconEvent event;
        bool shows;
    } cases[] = {
        {{TrayIconEventKind::Click, TrayMouseButton::Left}, true},
        {{TrayIconEventKind::Click, TrayMouseButton::Right}, false},
        {{TrayIconEventKind::Click, TrayMouseButton::Middle}, false},
        {{TrayIconEventKind::DoubleClick, TrayMouseButton::Left}, false},
        {{TrayIconEventKind::PointerEntered, std::nullopt}, false},
        {{TrayIconEventKind::PointerMoved, std::nullopt}, false},
        {{TrayIconEventKind::PointerLeft, std::nullopt}, false},
    };
    for (const auto& c : cases) {
        DesktopFixture f;
        f.add_main();
        handle_tray_icon_event(f.shell, c.event);
        EXPECT_EQ(f.shell.calls, c.shows ? kBringForward : Calls{});
    }
}

TEST(BuildTray, BuildsTheMenuThenTheIconWithItsSettingsAndHandlers) {
    DesktopFixture f;
    auto& window = f.add_main();
    ASSERT_TRUE(build_tray(f.shell).ok());
    EXPECT_EQ(f.tray.menu, tray_menu_entries());
    ASSERT_TRUE(f.tray.icon);
    EXPECT_EQ(f.tray.icon->identifier, "vorn-tray");
    EXPECT_EQ(f.tray.icon->tooltip, "Tavra Bot Desktop");
    EXPECT_EQ(f.tray.icon->image, *f.shell.icon);
    // A left click is left to the icon event handler, which brings the main window forward.
    EXPECT_FALSE(f.tray.icon->menu_on_left_click);

    // Showing first matters: the later false then proves that "hide" changed the flag.
    f.tray.icon->on_menu_item("show");
    EXPECT_TRUE(window.visible);
    f.tray.icon->on_icon_event({TrayIconEventKind::Click, TrayMouseButton::Left});
    f.tray.icon->on_menu_item("hide");
    EXPECT_FALSE(window.visible);
}

TEST(BuildTray, ReportsWhichStepFailed) {
    DesktopFixture menu_fails;
    menu_fails.tray.menu_failure = shell::TrayError::MenuNotBuilt;
    auto failure = build_tray(menu_fails.shell);
    ASSERT_FALSE(failure.ok());
    EXPECT_EQ(failure.error().step, TrayBuildStep::Menu);
    EXPECT_FALSE(menu_fails.tray.icon);

    // The menu is built before the icon is looked up, so it remains after this failure.
    DesktopFixture no_icon;
    no_icon.shell.icon.reset();
    failure = build_tray(no_icon.shell);
    ASSERT_FALSE(failure.ok());
    EXPECT_EQ(failure.error().step, TrayBuildStep::Icon);
    EXPECT_EQ(failure.error().text, "ícone do Vorn obrigatório");
    EXPECT_TRUE(no_icon.tray.menu);
    EXPECT_FALSE(no_icon.tray.icon);

    // Here an image exists and the tray itself refuses. The step is again Icon, so the text
    // carries the cause.
    DesktopFixture icon_fails;
    icon_fails.tray.icon_failure = shell::TrayError::IconNotBuilt;
    failure = build_tray(icon_fails.shell);
    ASSERT_FALSE(failure.ok());
    EXPECT_EQ(failure.error().step, TrayBuildStep::Icon);
    EXPECT_EQ(failure.error().text, shell::tray_error_text(shell::TrayError::IconNotBuilt));
}

}  // namespace
}  // namespace tavra::desktop
