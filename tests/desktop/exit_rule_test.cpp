/*
 * Checks the rule that closing the main window or asking to exit without a code hides the window
 * and keeps the program running. The handlers take the event by reference and answer by setting
 * its refusal flag, so each test starts with the flag false and reads it afterwards. The recording
 * shell shows which window calls were made.
 */
#include "desktop/exit_rule.hpp"

#include <gtest/gtest.h>

#include "desktop_fixture.hpp"

namespace tavra::desktop {
namespace {

using shell::RunEvent;
using shell::RunEventKind;
using shell::WindowEvent;
using shell::WindowEventKind;
using Calls = std::vector<std::string>;

TEST(HandleWindowEvent, AClosedMainWindowIsHiddenInstead) {
    // A window that is already hidden gets the same hide call; the handler does not look at
    // visibility first.
    for (bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        DesktopFixture f;
        auto& window = f.add_main();
        window.visible = shown;
        WindowEvent event{"main", WindowEventKind::CloseRequested, false};
        handle_window_event(f.shell, event);
        EXPECT_TRUE(event.close_refused);
        EXPECT_FALSE(window.visible);
        EXPECT_EQ(f.shell.calls, Calls{"hide main"});
    }
}

TEST(HandleWindowEvent, TheRefusalStandsWhenTheHideFails) {
    DesktopFixture f;
    auto& window = f.add_main();
    window.visible = true;
    // The refusal must not depend on the hide: here the window stays visible, but it is still not
    // closed.
    f.shell.failing = {shell::RecordingWindowShell::Operation::Hide};
    WindowEvent event{"main", WindowEventKind::CloseRequested, false};
    handle_window_event(f.shell, event);
    EXPECT_TRUE(event.close_refused);
    EXPECT_TRUE(window.visible);
}

TEST(HandleWindowEvent, EveryOtherWindowAndEventIsLeftAlone) {
    const struct {
        std::string_view label;
        WindowEventKind kind;
    } cases[] = {
        {"avatar", WindowEventKind::CloseRequested}, {"Main", WindowEventKind::CloseRequested},
        {"main ", WindowEventKind::CloseRequested},  {"mai", WindowEventKind::CloseRequested},
        {"main", WindowEventKind::Destroyed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.label));
        DesktopFixture f;
        f.add_main().visible = true;
        WindowEvent event{c.label, c.kind, false};
        handle_window_event(f.shell, event);
        EXPECT_FALSE(event.close_refused);
        EXPECT_EQ(f.shell.calls, Calls{});
    }
}

TEST(HandleRunEvent, AnExitWithoutACodeHidesTheMainWindowAndIsRefused) {
    DesktopFixture f;
    auto& window = f.add_main();
    window.visible = true;
    RunEvent event{RunEventKind::ExitRequested, std::nullopt, false};
    handle_run_event(f.shell, event);
    EXPECT_TRUE(event.exit_refused);
    EXPECT_FALSE(window.visible);

    // With no main window left, the process goes on with its tray icon alone.
    DesktopFixture empty;
    // There is no window to hide, so no call is made, but the exit is refused all the same.
    RunEvent again{RunEventKind::ExitRequested, std::nullopt, false};
    handle_run_event(empty.shell, again);
    EXPECT_TRUE(again.exit_refused);
    EXPECT_EQ(empty.shell.calls, Calls{});
}

TEST(HandleRunEvent, AnExitWithAnyCodeAndEveryOtherEventPassUntouched) {
    // Zero is a code like any other: only an absent one leads to refusal, so a test for a nonzero
    // value would be wrong here.
    const RunEvent cases[] = {
        {RunEventKind::ExitRequested, 0, false},
        {RunEventKind::ExitRequested, -1, false},
        {RunEventKind::ExitRequested, 2147483647, false},
        {RunEventKind::Ready, std::nullopt, false},
        {RunEventKind::Exit, 0, false},
    };
    // Copied from the constant table, because the handler needs an event it can change.
    for (RunEvent event : cases) {
        DesktopFixture f;
        f.add_main().visible = true;
        handle_run_event(f.shell, event);
        EXPECT_FALSE(event.exit_refused);
        EXPECT_EQ(f.shell.calls, Calls{});
    }
}

}  // namespace
}  // namespace tavra::desktop
