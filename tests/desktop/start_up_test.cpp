#include "desktop/start_up.hpp"

#include <gtest/gtest.h>

#include "desktop_fixture.hpp"
#include "secure_vault/credential_store_memory.hpp"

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
