// The main roads through the program: connecting, chatting, disconnecting, closing to the tray,
// updating itself, its stored preference and its refusal of a driver on a normal start.

#include "e2e/end_to_end_fixture.hpp"

#include <set>

namespace {

using namespace tavra::e2e;

TEST_F(EndToEnd, ConnectChatDisconnectCloseAndQuit) {
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_FALSE(answers(http_inspector_port_)) << "the inspector over HTTP serves the pages";

    // --- the first screen: not connected, the welcome, an empty composer ---
    // The pill says "Entrar" before the status has been read too; the login card shows only after.
    ASSERT_TRUE(page_eventually([&] { return session_->find("section.vorn-connection-summary--login").has_value(); }))
        << "no login card";
    EXPECT_EQ(text_of(".vorn-local-pill"), " Entrar");
    EXPECT_EQ(session_->title(), "Vorn Desktop");
    EXPECT_EQ(session_->url(), "tavra://localhost/index.html");
    EXPECT_EQ(text_of(".vorn-status"), "Pronto");
    auto entries = conversation();
    ASSERT_EQ(entries.size(), 1U);
    EXPECT_EQ(entries[0].className, "vorn-message vorn-message--vorn");
    EXPECT_EQ(entries[0].text, kWelcome);
    EXPECT_EQ(session_->execute("return document.querySelector('#vorn-message').value;"), "");
    screenshot("01-main-first-screen.png");
    use_avatar();
    EXPECT_EQ(avatar_state_class(), "vorn-avatar vorn-avatar--ready");
    screenshot("01-avatar-first-screen.png");
    desktop_screenshot("01-screen.png");
    use_main();
    EXPECT_EQ(stored_connection_record(), std::nullopt);

    // --- the vault dialog blurs the panel behind it, in the program's own engine ---
    const auto blur_behind = [&] {
        return session_->execute("return getComputedStyle(document.querySelector('.vorn-titlebar')).filter;");
    };
    ASSERT_TRUE(page_eventually([&] {
        if (button("Agora não")) return true;
        if (const auto login = session_->find("section.vorn-connection-summary button")) session_->click(*login);
        return false;
    })) << "no vault dialog after clicking the login card's button";
    EXPECT_EQ(blur_behind(), "blur(8px)");
    screenshot("02-vault-dialog.png");
    ASSERT_NO_FATAL_FAILURE(press("Agora não"));
    ASSERT_TRUE(page_eventually([&] { return !button("Agora não"); }));
    EXPECT_EQ(blur_behind(), "none");

    // --- connecting: the program opens the approval page; the user approves it in the browser ---
    ASSERT_NO_FATAL_FAILURE(connect_account("02-waiting-for-the-browser.png"));
    screenshot("03-connected.png");
    EXPECT_TRUE(keyring_caught_up()) << "the keyring holds the latest refresh token";
    const auto record = stored_connection_record();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->rfind(tavra::vault::kConnectionRecordPrefix, 0), 0U);

    // --- a message and its whole reply, streamed in several pieces ---
    const std::string question =
        "Resuma em poucas linhas o que preciso levar para a viagem de amanhã: documentos, carregadores, "
        "remédios, roupas para dois dias de chuva e o presente da Ana. Obrigado!";
    ASSERT_NO_FATAL_FAILURE(send_message(question));
    ASSERT_TRUE(page_eventually([&] {
        entries = conversation();
        return entries.size() == 3 && entries[2].className == "vorn-message vorn-message--vorn";
    })) << entries.size();
    EXPECT_EQ(entries[1].className, "vorn-message vorn-message--user");
    EXPECT_EQ(entries[1].text, question);
    EXPECT_EQ(entries[2].text, "Recebi: " + question);
    EXPECT_EQ(text_of(".vorn-chat-feedback"), "Resposta recebida.");
    EXPECT_EQ(simulator_.requests(tavra::simulator::kChatPath).size(), 1U);
    screenshot("04-reply.png");

    // --- the avatar window follows the main view: thinking while a reply is awaited, then ready ---
    // The simulator holds the reply back until both views have been seen thinking.
    simulator_.hold(tavra::simulator::kChatPath);
    ASSERT_NO_FATAL_FAILURE(send_message("Qual é a previsão do tempo?"));
    ASSERT_TRUE(page_eventually([&] { return text_of(".vorn-status") == "Pensando"; })) << text_of(".vorn-status");
    use_avatar();
    ASSERT_TRUE(page_eventually([&] { return avatar_state_class() == "vorn-avatar vorn-avatar--thinking"; }))
        << avatar_state_class();
    screenshot("05-avatar-thinking.png");
    desktop_screenshot("05-screen-thinking.png");
    use_main();
    screenshot("05-main-thinking.png");
    use_avatar();
    simulator_.release(tavra::simulator::kChatPath);
    ASSERT_TRUE(page_eventually([&] { return avatar_state_class() == "vorn-avatar vorn-avatar--ready"; }))
        << avatar_state_class();
    use_main();
    ASSERT_TRUE(page_eventually([&] { return conversation().size() == 5; }));
    EXPECT_EQ(conversation()[4].text, "Recebi: Qual é a previsão do tempo?");

    // --- a reply broken mid-stream: kept as awaiting confirmation, never sent again ---
    simulator_.use_scenario(*tavra::simulator::scenario_named("stream-cut-lost"));
    const std::size_t chat_requests = simulator_.requests(tavra::simulator::kChatPath).size();
    ASSERT_EQ(chat_requests, 2U);
    ASSERT_NO_FATAL_FAILURE(send_message("Reserve a mesa para as oito."));
    ASSERT_TRUE(page_eventually([&] {
        entries = conversation();
        return entries.size() == 6 && entries[5].className.find("vorn-message--uncertain") != std::string::npos;
    })) << entries.size();
    EXPECT_EQ(entries[5].className, "vorn-message vorn-message--user vorn-message--uncertain");
    EXPECT_EQ(entries[5].text, "Reserve a mesa para as oito.");
    EXPECT_EQ(entries[5].delivery, kUncertainLabel);
    EXPECT_NE(text_of(".vorn-chat-feedback").find("confirmação pendente"), std::string::npos)
        << text_of(".vorn-chat-feedback");
    EXPECT_FALSE(simulator_.requests(tavra::simulator::kCompletionPath).empty()) << "the program asked what happened";
    EXPECT_EQ(simulator_.requests(tavra::simulator::kChatPath).size(), chat_requests + 1);
    screenshot("06-awaiting-confirmation.png");
    simulator_.use_scenario(*tavra::simulator::scenario_named("normal"));

    // --- disconnecting forgets the connection in the keyring ---
    ASSERT_NO_FATAL_FAILURE(press("Abrir mais opções"));
    ASSERT_NO_FATAL_FAILURE(press("Conta e atualizações", "menuitem"));
    ASSERT_NO_FATAL_FAILURE(press("Desconectar"));
    ASSERT_TRUE(page_eventually([&] { return text_of(".vorn-local-pill") == " Entrar"; }))
        << text_of(".vorn-local-pill");
    screenshot("07-disconnected.png");
    EXPECT_EQ(stored_connection_record(), std::nullopt);

    // --- closing the main window keeps the program in the tray; the tray's quit ends it with 0 ---
    ASSERT_NO_FATAL_FAILURE(press("Fechar ajustes de conexão"));
    ASSERT_NO_FATAL_FAILURE(press("Fechar Tavra Bot"));
    ASSERT_TRUE(eventually([&] {
        const auto windows = display_.program_windows();
        return windows.contains("main") && !windows.at("main").viewable;
    }));
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(program_.running());
    EXPECT_TRUE(display_.program_windows().at("avatar").viewable);
    desktop_screenshot("08-screen-main-closed.png");
    EXPECT_EQ(simulator_.requests(tavra::simulator::kChatPath).size(), chat_requests + 1)
        << "the message whose reply was cut was sent again";
    ASSERT_NO_FATAL_FAILURE(quit());
}

// The program as a user installs it for themselves: a copy of the simulated build in a folder the
// updater may write. The release on offer is the same program built as the next patch version,
// signed by minisign with the release key the simulated builds trust.
class Updates : public EndToEnd {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EndToEnd::SetUp());
        folder_ = fs::temp_directory_path() / ("tavra-update-e2e-" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "bin");
        installed_ = folder_ / "bin" / "tavra-bot-desktop";
        fs::copy_file(TAVRA_SIMULATED_PROGRAM_PATH, installed_);
        program_path_ = installed_.string();
        const fs::path package = folder_ / "tavra-bot-desktop-2.4.20";
        fs::copy_file(TAVRA_NEXT_PROGRAM_PATH, package);
        package_ = read_file(package);
        const std::string signature =
            tavra::updater::test::sign_file(tavra::updater::test::release_test_key(), package, false,
                                            "timestamp:1\tfile:tavra-bot-desktop\tversion:2.4.20");
        ASSERT_FALSE(signature.empty()) << "minisign did not sign the package";
        simulator_.publish_release({"2.4.20", "Correções e melhorias.", package_, signature});
    }

    void TearDown() override {
        EndToEnd::TearDown();
        fs::remove_all(folder_);
    }

    // The page's update check, then the download and install of what it offers, as the update panel
    // runs them through the shell's bridge and with its limits.
    Json check_and_install() {
        return session_->execute_async(R"(
            const [checkLimit, installLimit, done] = arguments;
            const shell = globalThis.__tavraShell;
            (async () => {
              const record = await shell.checkUpdate(checkLimit);
              if (record === null) return done({record});
              const events = [];
              try {
                await shell.downloadAndInstall(record.rid, (event) => events.push(event), installLimit);
                done({record, events, installed: true});
              } catch (failure) {
                done({record, events, installed: false, failure: String(failure)});
              }
            })().catch((failure) => done({failure: String(failure)}));)",
                                       Json::array({kCheckLimit.count(), kInstallLimit.count()}),
                                       kCheckLimit + kInstallLimit);
    }

    std::vector<std::string> program_folder() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_ / "bin")) names.push_back(entry.path().filename());
        return names;
    }

    // The file the process runs; " (deleted)" follows it once another file has taken its place.
    std::string running_image() const {
        std::error_code error;
        const fs::path image = fs::read_symlink("/proc/" + std::to_string(program_.pid()) + "/exe", error);
        return error ? std::string() : image.string();
    }

    // The sockets and pipes the process holds beyond standard input, output and error.
    std::set<std::string> channels() const {
        std::set<std::string> found;
        std::error_code error;
        const fs::path folder = "/proc/" + std::to_string(program_.pid()) + "/fd";
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            if (std::stoi(entry.path().filename().string()) < 3) continue;
            const std::string target = fs::read_symlink(entry.path(), error).string();
            if (target.starts_with("socket:[") || target.starts_with("pipe:[")) found.insert(target);
        }
        return found;
    }

    // The update panel's limits: the check, and the download with its install.
    static constexpr std::chrono::milliseconds kCheckLimit = 15s;
    static constexpr std::chrono::milliseconds kInstallLimit = 120s;

    fs::path folder_;
    fs::path installed_;
    std::string package_;
};

TEST_F(Updates, InstallsASignedReleaseAndRestartsAsTheNewVersion) {
    simulator_.use_scenario(*tavra::simulator::scenario_named("update-newer"));
    ASSERT_NO_FATAL_FAILURE(start());
    const Json result = check_and_install();
    ASSERT_EQ(result.value("installed", false), true) << result.dump();
    EXPECT_EQ(result["record"]["currentVersion"], "2.4.19");
    EXPECT_EQ(result["record"]["version"], "2.4.20");
    EXPECT_EQ(result["record"]["body"], "Correções e melhorias.");
    // The start with the package's length, each piece in order, then the end.
    const Json& events = result["events"];
    ASSERT_GE(events.size(), 3U) << events.dump();
    EXPECT_EQ(events.front(), (Json{{"kind", "started"}, {"contentLength", package_.size()}}));
    EXPECT_EQ(events.back(), (Json{{"kind", "finished"}}));
    std::uint64_t received = 0;
    for (std::size_t i = 1; i + 1 < events.size(); ++i) received += events[i]["chunkLength"].get<std::uint64_t>();
    EXPECT_EQ(received, package_.size());
    EXPECT_TRUE(read_file(installed_) == package_) << "the new program is not in place";
    EXPECT_EQ(program_folder(), std::vector<std::string>{"tavra-bot-desktop"});
    EXPECT_EQ(running_image(), installed_.string() + " (deleted)");
    screenshot("01-installed.png");

    // The page restarts the program: the same process, now running the new file, which gets none of
    // the old one's sockets and pipes beyond the standard three.
    const std::set<std::string> old_channels = channels();
    ASSERT_FALSE(old_channels.empty());
    try {
        static_cast<void>(session_->execute("globalThis.__tavraShell.restart(); return true;"));
    } catch (const WebDriverError&) {
        // The old program may be gone before its answer leaves.
    }
    ASSERT_TRUE(eventually([&] { return running_image() == installed_.string(); })) << running_image();
    EXPECT_TRUE(program_.running());
    ASSERT_TRUE(wait_until_started(display_, tray_)) << program_.standard_error();
    session_.reset();
    Program driver;
    int driver_port = 0;
    ASSERT_NO_FATAL_FAILURE(start_driver(driver, "127.0.0.1:" + std::to_string(inspector_port_), driver_port));
    ASSERT_TRUE(page_eventually([&] {
        session_ = std::make_unique<WebDriverSession>(driver_port, Json::object());
        return true;
    }));
    EXPECT_EQ(session_->capabilities().value("browserVersion", ""), "2.4.20");
    ASSERT_TRUE(page_eventually([&] { return session_->find("main.vorn-shell, main.vorn-avatar-float").has_value(); }));
    screenshot("02-restarted.png");
    std::vector<std::string> carried;
    for (const std::string& channel : channels()) {
        if (old_channels.contains(channel)) carried.push_back(channel);
    }
    EXPECT_TRUE(carried.empty()) << "carried across the restart: " << testing::PrintToString(carried);
    ASSERT_NO_FATAL_FAILURE(quit());
}

// As a user meets it: the check a few seconds after start finds the release, the conversation
// offers it, the settings show it, and one press installs it and starts the new version.
TEST_F(Updates, TheUserInstallsTheOfferedUpdateFromThePage) {
    simulator_.use_scenario(*tavra::simulator::scenario_named("update-newer"));
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(page_eventually([&] { return session_->find("section.vorn-update-banner").has_value(); }))
        << "no update banner";
    EXPECT_EQ(text_of("section.vorn-update-banner strong"), "Tavra Bot Desktop 2.4.20 está pronto");
    screenshot("01-banner.png");
    ASSERT_NO_FATAL_FAILURE(press("Ver atualização"));
    // The settings open with their updates section closed; the user opens it.
    ASSERT_TRUE(page_eventually([&] {
        const Json summary = session_->execute(
            "return [...document.querySelectorAll('details.vorn-settings-section > summary')]"
            "  .find((s) => s.textContent.includes('Atualizações')) ?? null;");
        if (!summary.is_object()) return false;
        session_->click(summary[tavra::e2e::kElementKey].get<std::string>());
        return true;
    }));
    ASSERT_TRUE(page_eventually([&] { return button("Atualizar e reiniciar").has_value(); }));
    screenshot("02-panel.png");
    ASSERT_NO_FATAL_FAILURE(press("Atualizar e reiniciar"));
    // The page restarts the program once the package is in place: the same process, the new file.
    ASSERT_TRUE(eventually([&] { return read_file(installed_) == package_ && running_image() == installed_.string(); },
                           kInstallLimit + kPatience))
        << running_image();
    EXPECT_EQ(simulator_.requests(tavra::simulator::kPackagePath).size(), 1U);
    EXPECT_EQ(program_folder(), std::vector<std::string>{"tavra-bot-desktop"});
    EXPECT_TRUE(program_.running());
    ASSERT_TRUE(wait_until_started(display_, tray_)) << program_.standard_error();
    ASSERT_NO_FATAL_FAILURE(quit());
}

TEST_F(Updates, ATamperedPackageLeavesTheRunningProgramInPlace) {
    simulator_.use_scenario(*tavra::simulator::scenario_named("update-tampered"));
    ASSERT_NO_FATAL_FAILURE(start());
    const std::string before = read_file(installed_);
    const Json result = check_and_install();
    EXPECT_EQ(result["record"]["version"], "2.4.20") << result.dump();
    EXPECT_EQ(result.value("installed", true), false) << result.dump();
    EXPECT_EQ(
        result.value("failure", ""),
        "Não foi possível instalar esta atualização. Nenhuma versão foi substituída; tente novamente mais tarde.");
    EXPECT_EQ(simulator_.requests(tavra::simulator::kPackagePath).size(), 1U);
    EXPECT_TRUE(read_file(installed_) == before) << "the program was replaced";
    EXPECT_EQ(program_folder(), std::vector<std::string>{"tavra-bot-desktop"});
    EXPECT_EQ(running_image(), installed_.string());
    EXPECT_TRUE(program_.running());
    EXPECT_EQ(session_->title(), "Vorn Desktop");
    screenshot("01-refused.png");
    ASSERT_NO_FATAL_FAILURE(quit());
}

// The package downloads into a hidden file beside the program. Quitting in the middle removes it;
// a program killed then has no way to, and the next start removes what it left.
TEST_F(Updates, NoPartialPackageOutlivesTheProgram) {
    simulator_.use_scenario(*tavra::simulator::scenario_named("update-newer"));
    simulator_.hold(tavra::simulator::kPackagePath);
    const auto download_begun = [&](std::size_t downloads) {
        static_cast<void>(session_->execute(R"(
            const [checkLimit, installLimit] = arguments;
            const shell = globalThis.__tavraShell;
            shell.checkUpdate(checkLimit)
              .then((record) => shell.downloadAndInstall(record.rid, () => {}, installLimit))
              .catch(() => {});
            return true;)",
                                            Json::array({kCheckLimit.count(), kInstallLimit.count()})));
        return simulator_.wait_for_requests(tavra::simulator::kPackagePath, downloads, kCheckLimit + kPatience) &&
               eventually([&] { return program_folder().size() == 2; });
    };

    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(download_begun(1)) << "no package file while the package downloads";
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_EQ(program_folder(), std::vector<std::string>{"tavra-bot-desktop"});

    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(download_begun(2)) << "no package file while the package downloads";
    kill_program();
    ASSERT_EQ(program_folder().size(), 2U) << "the killed program's partial package";
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_EQ(program_folder(), std::vector<std::string>{"tavra-bot-desktop"});
    EXPECT_TRUE(read_file(installed_) == read_file(TAVRA_SIMULATED_PROGRAM_PATH)) << "the program was replaced";
    simulator_.release(tavra::simulator::kPackagePath);
    ASSERT_NO_FATAL_FAILURE(quit());
}

// The page's one stored value, the avatar's reaction to notices, is still there when the program
// runs again, and it is kept in the program's own folder under the user's data home.
TEST_F(EndToEnd, StoredPreferenceSurvivesARestart) {
    const auto reaction_item = [&] {
        return session_->execute(
            "const item = document.querySelector('[role=\"menuitemcheckbox\"]');"
            "return item ? [item.getAttribute('aria-checked'), item.textContent] : null;");
    };
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(press("Abrir mais opções"));
    EXPECT_EQ(reaction_item(), Json::array({"true", " Reação do avatar a avisos Ativada"}));
    ASSERT_NO_FATAL_FAILURE(press("Reação do avatar a avisos Ativada", "menuitemcheckbox"));
    EXPECT_EQ(session_->execute("return localStorage.getItem('vorn.avatarNoticeReaction');"), "off");
    ASSERT_NO_FATAL_FAILURE(quit());
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(press("Abrir mais opções"));
    EXPECT_EQ(reaction_item(), Json::array({"false", " Reação do avatar a avisos Desativada"}));
    screenshot("01-preference-after-restart.png");
    ASSERT_NO_FATAL_FAILURE(quit());

    const fs::path data_home(std::getenv("XDG_DATA_HOME"));
    EXPECT_TRUE(fs::is_directory(data_home / tavra::app::application_config().identifier))
        << "the page's storage is not in the program's own data folder";
}

// The resting character breathes in both windows; a main window nobody can see, closed to the tray,
// minimised or covered by another window, keeps still meanwhile, while the avatar goes on. Shown
// again, its motions run on the document's clock as before.
TEST_F(EndToEnd, AMainWindowNobodyCanSeeKeepsStill) {
    // "running", "paused", or "aligned" when all run and stand on the document's clock.
    const auto motions = [&] {
        const Json states = session_->execute(
            "const motions = document.getAnimations().filter(animation =>"
            "  ['vorn-breathe', 'vorn-glow'].includes(animation.animationName));"
            "if (motions.length === 0) return 'none';"
            "if (motions.every(motion => motion.playState === 'paused')) return 'paused';"
            "if (!motions.every(motion => motion.playState === 'running')) return 'mixed';"
            "return motions.every(motion => motion.startTime === 0) ? 'aligned' : 'running';");
        return states.is_string() ? states.get<std::string>() : std::string();
    };
    ASSERT_NO_FATAL_FAILURE(start());
    // Read by its id: hidden and shown again, the window is briefly in no frame the tree walk finds.
    const ::Window main_id = display_.program_windows().at("main").id;
    const auto main_window = [&] { return display_.program_window(main_id).value_or(XWindow{}); };
    const auto main_page_becomes = [&](const std::string& state) {
        use_main();
        return page_eventually([&] { return motions() == state; });
    };
    const auto avatar_keeps_moving = [&] {
        use_avatar();
        const bool moving = page_eventually([&] { return motions() == "aligned"; });
        use_main();
        return moving;
    };
    const auto shown_again = [&] {
        ASSERT_TRUE(tray_.choose("Abrir Tavra Bot"));
        ASSERT_TRUE(eventually([&] { return main_window().viewable; }));
        EXPECT_TRUE(main_page_becomes("aligned")) << motions();
    };

    EXPECT_TRUE(main_page_becomes("aligned")) << motions();
    EXPECT_TRUE(avatar_keeps_moving());
    screenshot("01-at-rest.png");

    display_.request_close(main_id);
    ASSERT_TRUE(eventually([&] { return !main_window().viewable; }));
    EXPECT_TRUE(main_page_becomes("paused")) << "closed to the tray: " << motions();
    EXPECT_TRUE(avatar_keeps_moving());
    ASSERT_NO_FATAL_FAILURE(shown_again());

    display_.request_minimise(main_id);
    ASSERT_TRUE(eventually([&] { return main_window().has_state("_NET_WM_STATE_HIDDEN"); }));
    EXPECT_TRUE(main_page_becomes("paused")) << "minimised: " << motions();
    EXPECT_TRUE(avatar_keeps_moving());
    ASSERT_NO_FATAL_FAILURE(shown_again());

    const ::Window cover = display_.cover(main_window());
    EXPECT_TRUE(main_page_becomes("paused")) << "covered: " << motions();
    EXPECT_TRUE(avatar_keeps_moving());
    desktop_screenshot("02-screen-main-covered.png");
    display_.remove_cover(cover);
    EXPECT_TRUE(main_page_becomes("aligned")) << "uncovered: " << motions();

    ASSERT_NO_FATAL_FAILURE(quit());
}

// A start for automation hands both windows to the driver, the one whose view is built related to
// the other's too, and building them writes no GLib critical or warning on standard error.
TEST_F(EndToEnd, AnAutomationStartDrivesBothWindowsQuietly) {
    ASSERT_NO_FATAL_FAILURE(start());
    use_avatar();
    EXPECT_TRUE(page_eventually([&] { return session_->find("main.vorn-avatar-float").has_value(); }));
    use_main();
    EXPECT_TRUE(page_eventually([&] { return session_->find("main.vorn-shell").has_value(); }));
    ASSERT_NO_FATAL_FAILURE(quit());
    const std::string errors = program_.standard_error();
    EXPECT_EQ(errors.find("CRITICAL **"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("WARNING **"), std::string::npos) << errors;
}

// A normal start never lets a driver in, even with inspector server addresses in the environment:
// no inspector serves on either, and the driver gets no session (it waits for one that never comes).
// With both variables WebKit would serve only the one over HTTP: the remote inspector's alone is a
// case of its own.
class WithoutAutomation : public EndToEnd, public testing::WithParamInterface<bool> {};

TEST_P(WithoutAutomation, NoInspectorServesAndNoDriverTakesControl) {
    ASSERT_NO_FATAL_FAILURE(start_program_and_driver({}, GetParam()));
    EXPECT_FALSE(answers(inspector_port_)) << "the remote inspector serves the pages";
    EXPECT_FALSE(answers(http_inspector_port_)) << "the inspector over HTTP serves the pages";
    EXPECT_THROW(WebDriverSession(driver_port_, Json::object(), 10s), WebDriverError);
    EXPECT_TRUE(program_.running());
    ASSERT_NO_FATAL_FAILURE(quit());
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, WithoutAutomation, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& variables) {
                             return variables.param ? "BothInspectorVariables" : "RemoteInspectorVariableOnly";
                         });

}  // namespace
