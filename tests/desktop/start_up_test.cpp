#include "desktop/start_up.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <vector>

#include "desktop_fixture.hpp"
#include "secure_vault/credential_store_memory.hpp"
#include "secure_vault/held_credential_store.hpp"
#include "shell/exit_settling.hpp"

namespace tavra::desktop {
namespace {

using shell::ShellService;

TEST(AssembleApplication, RegistersTheSixServicesInOrder) {
    DesktopApp app;
    const shell::ShellBuilder builder = assemble_application(app);
    EXPECT_EQ(builder.services, (std::vector<ShellService>{ShellService::SingleInstance, ShellService::DeepLink,
                                                           ShellService::GlobalShortcut, ShellService::Notification,
                                                           ShellService::Updater, ShellService::ProcessControl}));
    EXPECT_EQ(builder.window_event_hooks.size(), 1U);
}

// Before setup the pages read the states' start values; the hooks installed are setup and close-to-tray.
TEST(AssembleApplication, InstallsSetupAndCloseToTrayOverStartValues) {
    DesktopApp app;
    app.credential_store = std::make_unique<vault::MemoryCredentialStore>();
    app.write_error_line = [](std::string_view) {};
    EXPECT_EQ(vault::read_secure_vault_status(app.vault),
              (vault::VaultStatus{vault::VaultStatusWord::Unavailable, vault::VaultPairingWord::NotConnected}));
    EXPECT_EQ(vault::write_vault_status(vault::read_secure_vault_status(app.vault)),
              R"({"status":"unavailable","pairing":"notConnected"})");
    EXPECT_EQ(pairing::write_pairing_status(pairing::pairing_snapshot(app.pairing)),
              R"({"transport":"persistentReady","pairing":"notConnected","confirmationCode":null,"expiresAt":null,)"
              R"("browser":"notOpened","scopes":[]})");
    EXPECT_EQ(quorvane::write_connection_status(quorvane::connection_status_snapshot(app.connection)),
              R"({"connection":"notConnected","browser":"notOpened","scopes":[]})");

    shell::ShellBuilder builder = assemble_application(app);
    DesktopFixture f;
    auto& main = f.add_main();
    ASSERT_TRUE(builder.setup);
    EXPECT_TRUE(builder.setup(f.shell).ok());
    EXPECT_EQ(vault::read_secure_vault_status(app.vault).status, vault::VaultStatusWord::Ready);
    EXPECT_TRUE(main.visible);

    shell::WindowEvent close{"main", shell::WindowEventKind::CloseRequested, false};
    builder.window_event_hooks.front()(f.shell, close);
    EXPECT_TRUE(close.close_refused);
    EXPECT_FALSE(main.visible);

    DesktopFixture again;
    again.shell.definitions.pop_back();
    EXPECT_EQ(builder.setup(again.shell).error(), "configuração da janela avatar obrigatória");
}

// The end of the process waits for committed work on a thread of its own: with the keyring hung
// behind a disconnect and every worker held by calls that wait for it, a quit still settles, while
// the keyring has answered nothing.
TEST(AssembleApplication, TheEndSettlesWhileTheKeyringHangsAndEveryWorkerWaits) {
    constexpr std::size_t kThreads = 2;
    DesktopApp app(core::TaskPoolSettings{.max_threads = kThreads});
    auto held = std::make_unique<vault::testing::HeldCredentialStore>();
    vault::testing::HeldCredentialStore& store = *held;
    app.credential_store = std::move(held);
    // The workers' calls end before the pool is joined, whatever the test found.
    const struct Release {
        vault::testing::HeldCredentialStore& store;
        ~Release() { store.release(); }
    } release{store};
    store.hold();
    ASSERT_TRUE(run_in_credential_lane(app.credential_lane, app.tasks,
                                       [&store] { static_cast<void>(store.remove("vorn-quorvane")); }));
    for (std::size_t i = 1; i < kThreads; ++i) {
        ASSERT_TRUE(app.tasks.submit([&store] {
            std::vector<std::uint8_t> secret;
            static_cast<void>(store.read("vorn-quorvane", secret));
        }));
    }
    ASSERT_TRUE(store.wait_for_waiting_call());

    const shell::ShellBuilder builder = assemble_application(app);
    ASSERT_TRUE(builder.before_exit);
    auto settled = std::make_shared<std::promise<void>>();
    ASSERT_TRUE(shell::settle_before_exit(builder.before_exit, [settled] { settled->set_value(); }));
    EXPECT_EQ(settled->get_future().wait_for(std::chrono::minutes(1)), std::future_status::ready)
        << "the end waited for a worker";
}

// Without a tray icon a plain launch is the only way back to a hidden main window; with one, and
// for a launch that carries a link, nothing changes.
TEST(SecondLaunch, ShowsTheHiddenMainWindowOnlyWhenNothingCameAndNoNotificationAreaTookTheIcon) {
    const struct {
        bool icon_taken;
        std::vector<std::string> arguments;
        bool shown;
    } cases[] = {
        {false, {}, true},
        {false, {"tavra-bot-desktop"}, true},
        {false, {"tavra-bot-desktop", "vorn-quorvane://auth/callback?code=x&state=y"}, false},
        {true, {}, false},
        {true, {"tavra-bot-desktop"}, false},
    };
    for (const auto& launch : cases) {
        SCOPED_TRACE(testing::Message() << "icon taken " << launch.icon_taken << ", " << launch.arguments.size()
                                        << " arguments");
        DesktopFixture f;
        auto& main = f.add_main();
        f.tray.accepted = launch.icon_taken;
        handle_second_launch(f.shell, shell::SecondLaunch{launch.arguments, "/"});
        EXPECT_EQ(main.visible, launch.shown);
        EXPECT_EQ(main.focused, launch.shown);
    }
}

}  // namespace
}  // namespace tavra::desktop
