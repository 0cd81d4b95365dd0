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
    for (bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        DesktopFixture f;
        auto& window = f.add_main();
        window.visible = shown;
        WindowEvent event{"main", WindowEventKind::close_requested, false};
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
    f.shell.failing = {shell::RecordingWindowShell::Operation::hide};
    WindowEvent event{"main", WindowEventKind::close_requested, false};
    handle_window_event(f.shell, event);
    EXPECT_TRUE(event.close_refused);
    EXPECT_TRUE(window.visible);
}

TEST(HandleWindowEvent, EveryOtherWindowAndEventIsLeftAlone) {
    const struct {
        std::string_view label;
        WindowEventKind kind;
    } cases[] = {
        {"avatar", WindowEventKind::close_requested}, {"Main", WindowEventKind::close_requested},
        {"main ", WindowEventKind::close_requested},  {"mai", WindowEventKind::close_requested},
        {"main", WindowEventKind::destroyed},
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
    RunEvent event{RunEventKind::exit_requested, std::nullopt, false};
    handle_run_event(f.shell, event);
    EXPECT_TRUE(event.exit_refused);
    EXPECT_FALSE(window.visible);

    // With no main window left, the process goes on with its tray icon alone.
    DesktopFixture empty;
    RunEvent again{RunEventKind::exit_requested, std::nullopt, false};
    handle_run_event(empty.shell, again);
    EXPECT_TRUE(again.exit_refused);
    EXPECT_EQ(empty.shell.calls, Calls{});
}

TEST(HandleRunEvent, AnExitWithAnyCodeAndEveryOtherEventPassUntouched) {
    const RunEvent cases[] = {
        {RunEventKind::exit_requested, 0, false},
        {RunEventKind::exit_requested, -1, false},
        {RunEventKind::exit_requested, 2147483647, false},
        {RunEventKind::ready, std::nullopt, false},
        {RunEventKind::exit, 0, false},
    };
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
