/*
 * Checks that registering the main window's shortcut ties one fixed key combination to the window
 * toggle. The registration tests pass in the fixture's shell and shortcut, then call the stored
 * handler by hand or arrange a failure beforehand. Results are read from the shell's call log and
 * the lines the callback collects.
 */
#include "desktop/global_shortcut_binding.hpp"

#include <gtest/gtest.h>

#include "desktop_fixture.hpp"
#include "shell/accelerator.hpp"

namespace tavra::desktop {
namespace {

using shell::ShortcutState;
using Calls = std::vector<std::string>;

TEST(MainWindowShortcut, IsControlAltShiftSpace) {
    EXPECT_EQ(kMainWindowShortcut.size(), 32U);
    const auto parsed = shell::parse_accelerator(kMainWindowShortcut);
    ASSERT_TRUE(parsed.ok());
    // CommandOrControl must come out as Control here, and "Space" as the lower-case "space".
    EXPECT_EQ(parsed->modifiers, shell::ModifierControl | shell::ModifierAlt | shell::ModifierShift);
    EXPECT_EQ(parsed->key, "space");
}

TEST(MainWindowShortcut, APressTogglesTheMainWindowAndAReleaseDoesNothing) {
    DesktopFixture f;
    auto& window = f.add_main();
    std::vector<std::string> lines;
    register_main_window_shortcut(f.shell, f.shortcut, [&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_EQ(lines, std::vector<std::string>{});
    EXPECT_EQ(f.shortcut.accelerator, "CommandOrControl+Alt+Shift+Space");

    f.shortcut.handler(ShortcutState::Pressed);
    EXPECT_TRUE(window.visible);
    f.shortcut.handler(ShortcutState::Released);
    EXPECT_TRUE(window.visible);
    f.shortcut.handler(ShortcutState::Pressed);
    EXPECT_FALSE(window.visible);
    // Four entries come from the first press, on a hidden window, and two from the second; the
    // release adds none, not even a visibility query.
    EXPECT_EQ(f.shell.calls,
              (Calls{"is_visible main", "unminimize main", "show main", "focus main", "is_visible main", "hide main"}));
}

TEST(MainWindowShortcut, ACombinationThatCannotBeClaimedIsOneLineOnStandardError) {
    DesktopFixture f;
    f.shortcut.failure = shell::ShortcutError::AlreadyTaken;
    std::vector<std::string> lines;
    register_main_window_shortcut(f.shell, f.shortcut, [&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_EQ(lines, std::vector<std::string>{
                         "Vorn iniciou sem o atalho global (CommandOrControl+Alt+Shift+Space): a combinação já está em "
                         "uso por outro programa"});
}

}  // namespace
}  // namespace tavra::desktop
