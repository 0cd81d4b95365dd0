// The real program as a user meets it: its own windows and pages in WebKitGTK, driven through
// WebKit's WebDriver server, with its bridge, its back end, a real gnome-keyring and the service
// simulator together, on a private X display (scripts/with-desktop.sh). The test plays the user's
// browser: the program opens the approval page in the desktop's default browser, which here is a
// small script of the test's that writes the address down.
//
// Each step leaves a page screenshot (and, where the desktop matters, one of the whole screen) in
// the artifact folder.

// GoogleTest and the project's headers first: the desktop session helpers bring in Xlib.
#include <gtest/gtest.h>

#include "app/application_config.hpp"
#include "e2e/webdriver_client.hpp"
#include "secure_vault/credential_store.hpp"
#include "secure_vault/credential_vault.hpp"
#include "secure_vault/utf16le.hpp"
#include "support/simulator/scenario.hpp"
#include "support/simulator/service_simulator.hpp"
#include "support/test_browser.hpp"
#include "support/test_routing.hpp"
#include "support/update/minisign_tool.hpp"

namespace {

// The stored connection record as text, or nothing when there is none. Before Xlib, whose
// `Success` macro would stand in the way.
std::optional<std::string> stored_connection_record() {
    auto store = tavra::vault::make_secret_service_store();
    std::vector<std::uint8_t> secret;
    const auto outcome = store->read(tavra::vault::kConnectionRecordEntry.target_name, secret);
    if (outcome == tavra::vault::StoreOutcome::NotFound) return std::nullopt;
    EXPECT_EQ(outcome, tavra::vault::StoreOutcome::Success);
    std::string text;
    EXPECT_TRUE(tavra::vault::decode_utf16le(secret, text));
    return text;
}

}  // namespace

#include "support/session/session_support.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <filesystem>
#include <iostream>
#include <memory>

namespace {

using namespace std::chrono_literals;
using namespace tavra::desktop_session;
using tavra::e2e::Json;
using tavra::e2e::WebDriverError;
using tavra::e2e::WebDriverSession;
namespace fs = std::filesystem;

constexpr const char* kWelcome = "Olá! Estou pronto para ajudar. Diga o que você precisa.";
constexpr const char* kUncertainLabel = "Confirmação pendente — não reenvie esta solicitação";
constexpr const char* kEnterKey = "\xee\x80\x87";  // U+E007, WebDriver's Enter

// Ports nobody listens on right now, all different: each stays bound until all are chosen.
std::vector<int> free_ports(std::size_t count) {
    std::vector<int> sockets;
    std::vector<int> ports;
    for (std::size_t i = 0; i < count; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) break;
        sockets.push_back(fd);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            break;
        }
        ports.push_back(ntohs(address.sin_port));
    }
    for (const int fd : sockets) close(fd);
    return ports;
}

// Whether something accepts connections on the loopback port.
bool answers(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The desktop's default web browser, as the program finds it through GIO: a desktop entry for
// https links whose program writes each address it is given to a file.
class RecordingBrowser {
public:
    void install() {
        const char* data_home = std::getenv("XDG_DATA_HOME");
        const char* config_home = std::getenv("XDG_CONFIG_HOME");
        ASSERT_TRUE(data_home && config_home);
        const fs::path data(data_home);
        log_ = data / "recording-browser.log";
        write_file(log_, "");
        const fs::path program = data / "recording-browser.sh";
        write_file(program, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log_.string() + "'\n");
        fs::permissions(program, fs::perms::owner_all);
        write_file(data / "applications" / "recording-browser.desktop",
                   "[Desktop Entry]\nType=Application\nName=Recording Browser\nExec=" + program.string() +
                       " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n");
        write_file(fs::path(config_home) / "mimeapps.list",
                   "[Default Applications]\nx-scheme-handler/https=recording-browser.desktop\n"
                   "x-scheme-handler/http=recording-browser.desktop\n");
    }

    [[nodiscard]] std::vector<std::string> opened() const {
        std::vector<std::string> addresses;
        std::istringstream lines(read_file(log_));
        for (std::string line; std::getline(lines, line);) addresses.push_back(line);
        return addresses;
    }

private:
    fs::path log_;
};

// Screenshots of the steps, in a folder per test.
class Artifacts {
public:
    Artifacts() {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        folder_ = fs::path(TAVRA_E2E_ARTIFACT_DIR) / test->name();
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }

    [[nodiscard]] fs::path path(const std::string& name) const { return folder_ / name; }

    void save(const std::string& name, const std::string& bytes) const { write_file(path(name), bytes); }

private:
    fs::path folder_;
};

// What the conversation shows: each entry's classes, text and delivery label.
struct Entry {
    std::string className;
    std::string text;
    std::string delivery;
};

class EndToEnd : public testing::Test {
protected:
    void SetUp() override {
        // The keyring, HOME and desktop are throw-away ones only under the wrapper.
        ASSERT_NE(std::getenv("TAVRA_THROWAWAY_KEYRING"), nullptr) << "run under scripts/with-desktop.sh";
        ASSERT_NE(display_.get(), nullptr) << "no X display: run under scripts/with-desktop.sh";
        ASSERT_NO_FATAL_FAILURE(browser_.install());
    }

    void TearDown() override {
        session_.reset();
        if (!HasFailure()) return;
        // What the screen and the program said when a step failed.
        static_cast<void>(display_.save_screen_png(artifacts_.path("failure-screen.png").string()));
        std::cerr << "program's standard error:\n" << program_.standard_error() << "\ndriver's:\n"
                  << driver_.standard_error() << '\n';
    }

    // Starts the program with these arguments against the simulator and the driver attached to it.
    // WebKit's inspector variables name loopback addresses: the driver's, and with `http_inspector`
    // the one of the inspector over HTTP too.
    void start_program_and_driver(const std::vector<std::string>& arguments, bool http_inspector = true) {
        const auto ports = free_ports(3);
        ASSERT_EQ(ports.size(), 3U);
        inspector_port_ = ports[0];
        http_inspector_port_ = ports[2];
        const std::string inspector = "127.0.0.1:" + std::to_string(inspector_port_);
        std::vector<std::string> variables{"TAVRA_SIMULATOR_PORT=" + std::to_string(simulator_.port()),
                                           "WEBKIT_INSPECTOR_SERVER=" + inspector};
        if (http_inspector) {
            variables.push_back("WEBKIT_INSPECTOR_HTTP_SERVER=127.0.0.1:" + std::to_string(http_inspector_port_));
        }
        ASSERT_NO_FATAL_FAILURE(program_.start(program_path_.c_str(), arguments, variables));
        ASSERT_TRUE(wait_until_started(display_, tray_)) << program_.standard_error();

        driver_port_ = ports[1];
        ASSERT_NO_FATAL_FAILURE(driver_.start(TAVRA_WEBDRIVER_PATH, {"--port=" + std::to_string(driver_port_),
                                                                     "--target=" + inspector}));
        ASSERT_TRUE(eventually([&] { return tavra::e2e::driver_ready(driver_port_); })) << driver_.standard_error();
    }

    // Like eventually(), where a WebDriver command failing (an element gone with a new rendering,
    // a page still busy) counts as the condition not holding yet.
    bool page_eventually(const std::function<bool()>& condition) {
        const bool held = eventually([&] {
            try {
                return condition();
            } catch (const WebDriverError& error) {
                last_page_error_ = error.what();
                return false;
            }
        });
        if (!held && !last_page_error_.empty()) std::cerr << "last WebDriver failure: " << last_page_error_ << '\n';
        return held;
    }

    // Starts the program for automation, opens a session and finds both windows.
    void start() {
        ASSERT_NO_FATAL_FAILURE(start_program_and_driver({"--automation"}));
        ASSERT_TRUE(page_eventually([&] {
            session_ = std::make_unique<WebDriverSession>(driver_port_, Json::object());
            return true;
        }));
        // The driver names the program as its browser.
        const auto config = tavra::app::application_config();
        EXPECT_EQ(session_->capabilities().value("browserName", ""), config.product_name.value_or(""));
        EXPECT_EQ(session_->capabilities().value("browserVersion", ""), config.version.value_or(""));

        // Both windows are WebDriver windows; each is known by the view its page shows.
        ASSERT_TRUE(page_eventually([&] {
            const auto handles = session_->window_handles();
            for (const std::string& handle : handles) {
                session_->switch_to_window(handle);
                const Json view = session_->execute(
                    "return document.querySelector('main.vorn-shell') ? 'main'"
                    " : document.querySelector('main.vorn-avatar-float') ? 'avatar' : null;");
                if (view == "main") main_ = handle;
                if (view == "avatar") avatar_ = handle;
            }
            return handles.size() == 2 && !main_.empty() && !avatar_.empty();
        }));
        use_main();
    }

    void use_main() { session_->switch_to_window(main_); }
    void use_avatar() { session_->switch_to_window(avatar_); }

    // A page screenshot of the current window once two frames have been drawn.
    void screenshot(const std::string& name) {
        static_cast<void>(session_->execute_async(
            "const done = arguments[arguments.length - 1];"
            "requestAnimationFrame(() => requestAnimationFrame(() => done(true)));"));
        artifacts_.save(name, session_->screenshot_png());
    }

    // The whole screen: both windows as the desktop shows them.
    void desktop_screenshot(const std::string& name) {
        EXPECT_TRUE(display_.save_screen_png(artifacts_.path(name).string()));
    }

    // A button by what assistive technology calls it (its label, or its text without the icon).
    std::optional<std::string> button(const std::string& name, const std::string& role = "button") {
        const Json found = session_->execute(
            "const [name, role] = arguments;"
            "const candidates = role === 'button' ? document.querySelectorAll('button')"
            "  : document.querySelectorAll(`[role=\"${role}\"]`);"
            "return [...candidates].find((b) => (b.getAttribute('aria-label') ?? b.textContent).trim() === name)"
            "  ?? null;",
            Json::array({name, role}));
        if (!found.is_object() || !found.contains(tavra::e2e::kElementKey)) return std::nullopt;
        return found[tavra::e2e::kElementKey].get<std::string>();
    }

    // Clicks the button once it is there and enabled.
    void press(const std::string& name, const std::string& role = "button") {
        ASSERT_TRUE(page_eventually([&] {
            const auto element = button(name, role);
            const Json reference{{tavra::e2e::kElementKey, element.value_or("")}};
            if (!element || session_->execute("return !arguments[0].disabled;", Json::array({reference})) != true) {
                return false;
            }
            session_->click(*element);
            return true;
        })) << "no button " << name;
    }

    std::string text_of(const std::string& css) {
        const Json text = session_->execute("return document.querySelector(arguments[0])?.textContent ?? null;",
                                            Json::array({css}));
        return text.is_string() ? text.get<std::string>() : std::string("(none)");
    }

    std::vector<Entry> conversation() {
        const Json entries = session_->execute(
            "return [...document.querySelectorAll('.vorn-messages > article:not(.vorn-message--notice)')]"
            ".map((article) => ({"
            "  className: article.className,"
            "  text: article.querySelector('.vorn-message__content > p')?.textContent ?? '',"
            "  delivery: article.querySelector('.vorn-message__delivery')?.textContent ?? ''}));");
        std::vector<Entry> shown;
        for (const Json& entry : entries) {
            shown.push_back({entry["className"].get<std::string>(), entry["text"].get<std::string>(),
                             entry["delivery"].get<std::string>()});
        }
        return shown;
    }

    void send_message(const std::string& text) {
        const auto composer = session_->find("#vorn-message");
        ASSERT_TRUE(composer);
        session_->send_keys(*composer, text + kEnterKey);
    }

    std::string avatar_state_class() {
        const Json name =
            session_->execute("return document.querySelector('.vorn-avatar-float .vorn-avatar')?.className ?? null;");
        return name.is_string() ? name.get<std::string>() : std::string();
    }

    std::string program_path_ = TAVRA_SIMULATED_PROGRAM_PATH;
    tavra::simulator::ServiceSimulator simulator_;
    tavra::test::ScopedTestRouting routing_{simulator_.routing()};
    XDisplay display_;
    Tray tray_;
    RecordingBrowser browser_;
    Artifacts artifacts_;
    Program program_;
    Program driver_;
    std::unique_ptr<WebDriverSession> session_;
    std::string main_;
    std::string avatar_;
    int driver_port_ = 0;
    int inspector_port_ = 0;
    int http_inspector_port_ = 0;
    std::string last_page_error_;
};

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

    // --- connecting: the program opens the approval page; the user approves it in the browser ---
    // A click that lands before the page has its vault status does nothing: clicked again until
    // the vault dialog is there.
    ASSERT_TRUE(page_eventually([&] {
        if (button("Continuar e conectar")) return true;
        if (const auto login = session_->find("section.vorn-connection-summary button")) session_->click(*login);
        return false;
    })) << "no vault dialog after clicking the login card's button";
    ASSERT_NO_FATAL_FAILURE(press("Continuar e conectar"));
    std::vector<std::string> opened;
    ASSERT_TRUE(eventually([&] { return !(opened = browser_.opened()).empty(); })) << "no page opened in the browser";
    ASSERT_EQ(opened.size(), 1U);
    const std::string approval = opened.front();
    EXPECT_EQ(approval.rfind("https://desktop.quorvane.com/autorizar-vorn?request=", 0), 0U) << approval;
    screenshot("02-waiting-for-the-browser.png");
    EXPECT_EQ(tavra::test::open_as_browser(approval), 200);
    ASSERT_TRUE(page_eventually([&] { return text_of(".vorn-local-pill") == " Conectado"; }))
        << text_of(".vorn-local-pill");
    screenshot("03-connected.png");
    // The page's own reads (history, notices) rotate the token as soon as it is connected: the
    // keyring catches up with the simulator once each rotation is stored.
    std::optional<std::string> record;
    std::string refresh_token;
    EXPECT_TRUE(eventually([&] {
        record = stored_connection_record();
        refresh_token = simulator_.current_refresh_token();
        return record && !refresh_token.empty() && record->ends_with(":" + refresh_token);
    })) << "the keyring holds the latest refresh token";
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
    ASSERT_TRUE(tray_.choose("Sair do Tavra Bot"));
    EXPECT_EQ(program_.exit_status(), 0);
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
        const std::string signature = tavra::updater::test::sign_file(
            tavra::updater::test::release_test_key(), package, false,
            "timestamp:1\tfile:tavra-bot-desktop\tversion:2.4.20");
        ASSERT_FALSE(signature.empty()) << "minisign did not sign the package";
        simulator_.publish_release({"2.4.20", "Correções e melhorias.", package_, signature});
    }

    void TearDown() override {
        EndToEnd::TearDown();
        fs::remove_all(folder_);
    }

    // The page's update check, then the download and install of what it offers, as the update panel
    // runs them through the shell's bridge.
    Json check_and_install() {
        return session_->execute_async(R"(
            const done = arguments[arguments.length - 1];
            const shell = globalThis.__tavraShell;
            (async () => {
              const record = await shell.checkUpdate(15000);
              if (record === null) return done({record});
              const events = [];
              try {
                await shell.downloadAndInstall(record.rid, (event) => events.push(event), 120000);
                done({record, events, installed: true});
              } catch (failure) {
                done({record, events, installed: false, failure: String(failure)});
              }
            })().catch((failure) => done({failure: String(failure)}));)");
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

    // The page restarts the program: the same process, now running the new file.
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
    const auto ports = free_ports(1);
    ASSERT_EQ(ports.size(), 1U);
    ASSERT_NO_FATAL_FAILURE(driver.start(TAVRA_WEBDRIVER_PATH, {"--port=" + std::to_string(ports[0]),
                                                                "--target=127.0.0.1:" + std::to_string(inspector_port_)}));
    ASSERT_TRUE(eventually([&] { return tavra::e2e::driver_ready(ports[0]); })) << driver.standard_error();
    ASSERT_TRUE(page_eventually([&] {
        session_ = std::make_unique<WebDriverSession>(ports[0], Json::object());
        return true;
    }));
    EXPECT_EQ(session_->capabilities().value("browserVersion", ""), "2.4.20");
    ASSERT_TRUE(page_eventually([&] { return session_->find("main.vorn-shell, main.vorn-avatar-float").has_value(); }));
    screenshot("02-restarted.png");
    ASSERT_TRUE(tray_.choose("Sair do Tavra Bot"));
    EXPECT_EQ(program_.exit_status(), 0);
}

TEST_F(Updates, ATamperedPackageLeavesTheRunningProgramInPlace) {
    simulator_.use_scenario(*tavra::simulator::scenario_named("update-tampered"));
    ASSERT_NO_FATAL_FAILURE(start());
    const std::string before = read_file(installed_);
    const Json result = check_and_install();
    EXPECT_EQ(result["record"]["version"], "2.4.20") << result.dump();
    EXPECT_EQ(result.value("installed", true), false) << result.dump();
    EXPECT_EQ(result.value("failure", ""),
              "Não foi possível instalar esta atualização. Nenhuma versão foi substituída; tente novamente mais tarde.");
    EXPECT_EQ(simulator_.requests(tavra::simulator::kPackagePath).size(), 1U);
    EXPECT_TRUE(read_file(installed_) == before) << "the program was replaced";
    EXPECT_EQ(program_folder(), std::vector<std::string>{"tavra-bot-desktop"});
    EXPECT_EQ(running_image(), installed_.string());
    EXPECT_TRUE(program_.running());
    EXPECT_EQ(session_->title(), "Vorn Desktop");
    screenshot("01-refused.png");
    ASSERT_TRUE(tray_.choose("Sair do Tavra Bot"));
    EXPECT_EQ(program_.exit_status(), 0);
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
    ASSERT_TRUE(tray_.choose("Sair do Tavra Bot"));
    EXPECT_EQ(program_.exit_status(), 0);

    session_.reset();
    driver_.stop();
    main_.clear();
    avatar_.clear();
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(press("Abrir mais opções"));
    EXPECT_EQ(reaction_item(), Json::array({"false", " Reação do avatar a avisos Desativada"}));
    screenshot("01-preference-after-restart.png");
    ASSERT_TRUE(tray_.choose("Sair do Tavra Bot"));
    EXPECT_EQ(program_.exit_status(), 0);

    const fs::path data_home(std::getenv("XDG_DATA_HOME"));
    EXPECT_TRUE(fs::is_directory(data_home / tavra::app::application_config().identifier))
        << "the page's storage is not in the program's own data folder";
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
    ASSERT_TRUE(tray_.choose("Sair do Tavra Bot"));
    EXPECT_EQ(program_.exit_status(), 0);
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, WithoutAutomation, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& variables) {
                             return variables.param ? "BothInspectorVariables" : "RemoteInspectorVariableOnly";
                         });

}  // namespace
