/*
 * Runs setup_app against a recording window shell and in-memory credential stores, and checks what
 * start-up does, in which order and where it stops. SetupFixture supplies the shell, the app and a
 * main window; a test changes the store, monitor, tray, shortcut or window definitions before
 * run(), then compares the recorded calls with kMainSteps and kAvatarSteps. The order that emerges
 * is main window, tray, avatar window, shortcut: a tray or avatar failure ends start-up with its
 * SetupStep, while a refused shortcut is only reported. The credential store is read on a lane of
 * its own that setup does not wait for, so tests that need its outcome wait for that lane.
 */
#include "desktop/setup.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <memory>

#include "commands/quorvane_login_commands.hpp"
#include "desktop/command_dispatch.hpp"
#include "desktop_fixture.hpp"
#include "secure_vault/credential_store_memory.hpp"
#include "secure_vault/credential_vault.hpp"
#include "secure_vault/held_credential_store.hpp"
#include "secure_vault/refresh_token_shape.hpp"

namespace tavra::desktop {

using vault::testing::HeldCredentialStore;
namespace {

using Calls = std::vector<std::string>;
using Operation = shell::RecordingWindowShell::Operation;
using namespace std::chrono_literals;

// The comparisons are exact, so an added, missing or reordered shell call fails them. The main
// window already exists and is only placed and raised, so no build step appears here.
const Calls kMainSteps{"primary_monitor", "outer_size main", "set_position main 1466,24",
                       "unminimize main", "show main",       "focus main"};
// Unlike the main window, the avatar window is built during setup, and no focus call follows its
// show.
const Calls kAvatarSteps{"build_window avatar", "primary_monitor", "outer_size avatar", "set_position avatar 1806,914",
                         "show avatar"};

// Takes the first list by value, so the shared step constants stay unchanged when a longer
// sequence is made from them.
Calls joined(Calls a, const Calls& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A start-up that succeeds unless a test alters it. The changes must come before run(), since
// setup acts on the store, shell and tray as it finds them.
struct SetupFixture : DesktopFixture {
    DesktopApp app;
    std::vector<std::string> error_lines;

    SetupFixture() {
        app.credential_store = std::make_unique<vault::MemoryCredentialStore>();
        // The callback keeps a pointer to this fixture, so the fixture must stay where it was
        // built for as long as the app may report errors.
        app.write_error_line = [this](std::string_view line) { error_lines.emplace_back(line); };
        // Setup replaces whatever the status held with what the store says.
        quorvane::set_connection_status(
            app.connection, {quorvane::ConnectionWord::Failed, quorvane::BrowserWord::Opened, {"desktop:chat:write"}});
        add_main();
    }

    Result<void, SetupError> run() { return setup_app(shell, app); }
};

TEST(SetupApp, BringsUpStatusMainWindowTrayAvatarAndShortcutInOrder) {
    SetupFixture f;
    ASSERT_TRUE(f.run().ok());
    // The task shares ownership of the promise, so it can still set it if the wait below gives up
    // and the test leaves first.
    auto read = std::make_shared<std::promise<void>>();
    // Setup can return before the store has been read; a task queued behind the credential lane
    // marks the point from which the statuses below are settled.
    ASSERT_TRUE(run_after_credential_lane(f.app.credential_lane, f.app.tasks, [read] { read->set_value(); }));
    ASSERT_EQ(read->get_future().wait_for(10s), std::future_status::ready);

    EXPECT_EQ(vault::read_secure_vault_status(f.app.vault),
              (vault::VaultStatus{vault::VaultStatusWord::Ready, vault::VaultPairingWord::NotConnected}));
    // The fixture began with a failed connection and a scope, so equality with a default status
    // shows that the empty store's answer replaced them.
    EXPECT_EQ(quorvane::connection_status_snapshot(f.app.connection), quorvane::ConnectionStatus{});
    EXPECT_EQ(pairing::pairing_snapshot(f.app.pairing), pairing::PairingStatus{});

    EXPECT_EQ(f.shell.calls, joined(kMainSteps, kAvatarSteps));
    const auto& main = f.shell.windows.at("main");
    EXPECT_EQ(main.position, (shell::PhysicalPosition{1466, 24}));
    EXPECT_TRUE(main.visible && main.focused);
    const auto& avatar = f.shell.windows.at("avatar");
    EXPECT_EQ(avatar.position, (shell::PhysicalPosition{1806, 914}));
    // A plain show: the avatar takes no focus.
    EXPECT_TRUE(avatar.visible);
    EXPECT_FALSE(avatar.focused);

    EXPECT_TRUE(f.tray.icon);
    EXPECT_EQ(f.shortcut.accelerator, "CommandOrControl+Alt+Shift+Space");
    EXPECT_EQ(f.error_lines, std::vector<std::string>{});
}

// A keyring that does not answer holds up neither the windows nor the commands that do not need it;
// a status asked before the store's read finished answers what the read found.
TEST(SetupApp, ShowsTheWindowsWithoutWaitingForTheStore) {
    SetupFixture f;
    auto held = std::make_unique<HeldCredentialStore>();
    // Moving the unique_ptr into the app leaves the store object where it is, so this reference
    // still controls it afterwards.
    HeldCredentialStore& store = *held;
    // The record and token go straight into the underlying memory before the hold begins, so
    // preparing them cannot block.
    ASSERT_TRUE(vault::create_connection_record(store.memory));
    ASSERT_EQ(vault::store_connection_refresh_token(
                  store.memory, std::string(vault::kConnectionRefreshTokenPrefix) + std::string(43, 'T')),
              vault::VaultCode::Success);
    f.app.credential_store = std::move(held);
    store.hold();
    // Let go before the worker pool ends, whatever the test found.
    const struct Release {
        HeldCredentialStore& store;
        ~Release() { store.release(); }
    } release_at_end{store};

    auto setting_up = std::async(std::launch::async, [&] { return f.run(); });
    const bool returned = setting_up.wait_for(10s) == std::future_status::ready;
    // The future from std::async waits for its task when destroyed, and it is destroyed before
    // release_at_end. Without this release, a setup stuck on the store would hang the test instead
    // of failing it.
    if (!returned) store.release();
    ASSERT_TRUE(returned) << "setup waited for the store";
    ASSERT_TRUE(setting_up.get().ok());
    EXPECT_EQ(f.shell.calls, joined(kMainSteps, kAvatarSteps));
    EXPECT_TRUE(f.tray.icon);
    // Makes sure the start-up read is already blocked in the store, so the status below is asked
    // while that read is pending.
    ASSERT_TRUE(store.wait_for_waiting_call());

    std::promise<shell::PageAnswer> status;
    auto answer = status.get_future();
    ASSERT_TRUE(
        dispatch_command(f.app, f.shell,
                         shell::PageCommandCall{
                             "quorvane_connection_status", core::JsonArguments::from_text("{}"), "main",
                             shell::PageReply([&](shell::PageAnswer given) { status.set_value(std::move(given)); })}));
    // The command was accepted but has given no answer yet: it neither fails nor reports the
    // fixture's old status while the read is held.
    EXPECT_EQ(answer.wait_for(0s), std::future_status::timeout);
    store.release();
    ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
    // "connected" and "desktop:bootstrap" differ from the fixture's failed word and
    // "desktop:chat:write", so they come from the read. The browser word was already opened and
    // proves nothing by itself.
    EXPECT_EQ(
        answer.get(),
        (shell::PageAnswer{true, R"({"connection":"connected","browser":"opened","scopes":["desktop:bootstrap"]})"}));
}

// A disconnect an earlier run ended before is done first at start-up, before the connection is read:
// the forgotten connection never reads as connected. Done, its mark goes; refused by the store, the
// mark stays for the next try, and a new login, which the next start would undo, is refused.
TEST(SetupApp, DoesADisconnectAnEarlierRunLeftBeforeItReadsTheConnection) {
    for (const bool store_fails : {false, true}) {
        SCOPED_TRACE(store_fails ? "the store refuses the deletion" : "the store deletes");
        const TemporaryFolder folder;
        ASSERT_FALSE(folder.path().empty());
        const std::filesystem::path mark = folder.path() / "forget-connection";
        // An empty file is enough as the mark: opening the stream creates it, and the temporary
        // closes at the end of the statement.
        std::ofstream(mark).flush();
        SetupFixture f;
        auto owned = std::make_unique<vault::MemoryCredentialStore>();
        vault::MemoryCredentialStore& store = *owned;
        ASSERT_TRUE(vault::create_connection_record(store));
        ASSERT_EQ(vault::store_connection_refresh_token(
                      store, std::string(vault::kConnectionRefreshTokenPrefix) + std::string(43, 'T')),
                  vault::VaultCode::Success);
        // Set only after the token is stored. With true, the start-up deletion fails and both
        // token and mark must survive; with false, both must be gone.
        store.fail_deletes(store_fails);
        f.app.credential_store = std::move(owned);
        f.app.forgets.folder = folder.path();

        ASSERT_TRUE(f.run().ok());
        auto read = std::make_shared<std::promise<void>>();
        ASSERT_TRUE(run_after_credential_lane(f.app.credential_lane, f.app.tasks, [read] { read->set_value(); }));
        ASSERT_EQ(read->get_future().wait_for(10s), std::future_status::ready);
        // Expected in both rounds: even when the token is still in the store, the connection reads
        // as not connected.
        EXPECT_EQ(quorvane::connection_status_snapshot(f.app.connection), quorvane::ConnectionStatus{});
        const auto stored = vault::has_connection_refresh_token(store);
        // The lookup itself must succeed before its value counts, so a store that could not be
        // read does not pass as one without a token.
        EXPECT_TRUE(stored && *stored == store_fails);
        EXPECT_EQ(std::filesystem::exists(mark), store_fails);
        if (!store_fails) continue;

        std::promise<shell::PageAnswer> login;
        auto answer = login.get_future();
        ASSERT_TRUE(dispatch_command(
            f.app, f.shell,
            shell::PageCommandCall{"begin_quorvane_login", core::JsonArguments::from_text("{}"), "main",
                                   shell::PageReply([&](shell::PageAnswer given) { login.set_value(given); })}));
        ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(answer.get(), (shell::PageAnswer{false, std::string(commands::kBeginLoginFailure)}));
        EXPECT_TRUE(std::filesystem::exists(mark));
    }
}

TEST(SetupApp, WithoutAPrimaryMonitorShowsBothWindowsUnplaced) {
    SetupFixture f;
    // Having no monitor is not an error, unlike a failing monitor query: placement is skipped for
    // both windows, with no size asked, and start-up completes.
    f.shell.monitor.reset();
    ASSERT_TRUE(f.run().ok());
    EXPECT_EQ(f.shell.calls, (Calls{"primary_monitor", "unminimize main", "show main", "focus main",
                                    "build_window avatar", "primary_monitor", "show avatar"}));
    EXPECT_FALSE(f.shell.windows.at("main").position);
    EXPECT_FALSE(f.shell.windows.at("avatar").position);
    EXPECT_TRUE(f.shell.windows.at("avatar").visible);
}

TEST(SetupApp, WithoutAMainWindowGoesOn) {
    SetupFixture f;
    // Removes the window the fixture's constructor added. The expected calls then begin with
    // building the avatar, so not even the monitor is queried for the missing main window.
    f.shell.windows.clear();
    ASSERT_TRUE(f.run().ok());
    EXPECT_EQ(f.shell.calls, kAvatarSteps);
}

// The main window's failures are dropped and it is still shown; the same failure at the avatar
// window ends start-up there, before the global shortcut.
TEST(SetupApp, MainWindowFailuresAreIgnoredAvatarWindowFailuresEndStartUp) {
    // The failing operation fails for both windows, so one run shows both policies. With
    // OuterSize, the main window loses only its set_position and is still shown and focused, while
    // the avatar's calls stop at "outer_size avatar".
    const struct {
        Operation failing;
        Calls calls;
    } cases[] = {
        {Operation::PrimaryMonitor,
         {"primary_monitor", "unminimize main", "show main", "focus main", "build_window avatar", "primary_monitor"}},
        {Operation::OuterSize,
         {"primary_monitor", "outer_size main", "unminimize main", "show main", "focus main", "build_window avatar",
          "primary_monitor", "outer_size avatar"}},
        {Operation::SetPosition, joined(kMainSteps, Calls(kAvatarSteps.begin(), kAvatarSteps.end() - 1))},
        {Operation::Show, joined(kMainSteps, kAvatarSteps)},
        {Operation::BuildWindow, joined(kMainSteps, {"build_window avatar"})},
    };
    for (const auto& c : cases) {
        // The last expected call is the avatar operation that failed, which makes it a fitting
        // name for the case.
        SCOPED_TRACE(c.calls.back());
        SetupFixture f;
        f.shell.failing = {c.failing};
        const auto failed = f.run();
        ASSERT_FALSE(failed.ok());
        EXPECT_EQ(failed.error().step, SetupStep::AvatarWindow);
        EXPECT_EQ(f.shell.calls, c.calls);
        // The tray comes before the avatar window, so its icon is already there when start-up
        // ends.
        EXPECT_TRUE(f.tray.icon);
        EXPECT_FALSE(f.shortcut.accelerator);
    }
}

TEST(SetupApp, TrayFailuresEndStartUpAfterTheMainWindowIsShown) {
    SetupFixture menu;
    menu.tray.menu_failure = shell::TrayError::MenuNotBuilt;
    auto failed = menu.run();
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().step, SetupStep::TrayMenu);
    EXPECT_EQ(menu.shell.calls, kMainSteps);

    // A fresh fixture, so the calls and tray state of the menu failure do not leak into the icon
    // case.
    SetupFixture icon;
    icon.shell.icon.reset();
    failed = icon.run();
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().step, SetupStep::TrayIcon);
    EXPECT_EQ(failed.error().text, "ícone do Vorn obrigatório");
    EXPECT_EQ(icon.shell.calls, kMainSteps);
    EXPECT_FALSE(icon.shortcut.accelerator);
}

TEST(SetupApp, NeedsADefinitionLabelledExactlyAvatar) {
    // Near misses in case, trailing space and length must not match. The empty label stands for
    // removing the definition altogether.
    for (std::string_view label : {"Avatar", "avatar ", "avata", ""}) {
        SCOPED_TRACE(std::string(label));
        SetupFixture f;
        if (label.empty()) {
            f.shell.definitions.pop_back();
        } else {
            f.shell.definitions.back().label = label;
        }
        const auto failed = f.run();
        ASSERT_FALSE(failed.ok());
        EXPECT_EQ(failed.error().step, SetupStep::AvatarWindow);
        EXPECT_EQ(failed.error().text, "configuração da janela avatar obrigatória");
        // The definition is looked up before anything is built, so no "build_window avatar" is
        // recorded.
        EXPECT_EQ(f.shell.calls, kMainSteps);
        EXPECT_TRUE(f.tray.icon);
        EXPECT_FALSE(f.shortcut.accelerator);
    }
}

TEST(SetupApp, AShortcutThatCannotBeRegisteredIsReportedAndStartUpCompletes) {
    SetupFixture f;
    f.shortcut.failure = shell::ShortcutError::AlreadyTaken;
    ASSERT_TRUE(f.run().ok());
    // Comparing the whole list also proves that the failure is reported once and that nothing else
    // is written.
    EXPECT_EQ(f.error_lines, std::vector<std::string>{"Vorn iniciou sem o atalho global "
                                                      "(CommandOrControl+Alt+Shift+Space): a combinação já está em "
                                                      "uso por outro programa"});
    EXPECT_TRUE(f.shell.windows.at("avatar").visible);
}

}  // namespace
}  // namespace tavra::desktop
