#pragma once

// What the end-to-end tests share: the real program as a user meets it, its own windows and pages
// in WebKitGTK driven through WebKit's WebDriver server, with its bridge, its back end, a real
// gnome-keyring and the service simulator together, on a private X display
// (scripts/with-desktop.sh). The test plays the user's browser: the program opens the approval page
// in the desktop's default browser, which here is the session's recorder of the addresses it is
// given.
//
// Each step leaves a page screenshot (and, where the desktop matters, one of the whole screen) in
// the artifact folder.

// GoogleTest and the project's headers first: the desktop session helpers bring in Xlib.
#include <gtest/gtest.h>

#include "app/application_config.hpp"
#include "e2e/webdriver_client.hpp"
#include "secure_vault/credential_store.hpp"
#include "secure_vault/credential_vault.hpp"
#include "secure_vault/glib_handle.hpp"
#include "secure_vault/utf16le.hpp"
#include "support/simulator/scenario.hpp"
#include "support/simulator/service_simulator.hpp"
#include "support/test_browser.hpp"
#include "support/test_routing.hpp"
#include "support/update/minisign_tool.hpp"

namespace tavra::e2e {

// The stored connection record as text, or nothing when there is none. Before Xlib, whose
// `Success` macro would stand in the way.
inline std::optional<std::string> stored_connection_record() {
    auto store = tavra::vault::make_secret_service_store();
    std::vector<std::uint8_t> secret;
    const auto outcome = store->read(tavra::vault::kConnectionRecordEntry.target_name, secret);
    if (outcome == tavra::vault::StoreOutcome::NotFound) return std::nullopt;
    EXPECT_EQ(outcome, tavra::vault::StoreOutcome::Success);
    std::string text;
    EXPECT_TRUE(tavra::vault::decode_utf16le(secret, text));
    return text;
}

}  // namespace tavra::e2e

#include "support/session/notification_server.hpp"
#include "support/session/session_support.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <filesystem>
#include <iostream>
#include <memory>

namespace tavra::e2e {

using namespace std::chrono_literals;
using namespace tavra::desktop_session;
namespace fs = std::filesystem;

constexpr const char* kWelcome = "Olá! Estou pronto para ajudar. Diga o que você precisa.";
constexpr const char* kUncertainLabel = "Confirmação pendente — não reenvie esta solicitação";
constexpr const char* kEnterKey = "\xee\x80\x87";  // U+E007, WebDriver's Enter

// Ports nobody listens on right now, all different: each stays bound until all are chosen.
inline std::vector<int> free_ports(std::size_t count) {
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

// The process of the session's keyring daemon, as the session bus knows it; 0 when none holds its name.
inline pid_t keyring_daemon_pid() {
    const auto bus = tavra::vault::adopt_object(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!bus) return 0;
    const tavra::vault::GVariantHandle owner(
        g_dbus_connection_call_sync(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "GetConnectionUnixProcessID", g_variant_new("(s)", "org.freedesktop.secrets"),
                                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 20000, nullptr, nullptr));
    if (!owner) return 0;
    guint32 pid = 0;
    g_variant_get(owner.get(), "(u)", &pid);
    return static_cast<pid_t>(pid);
}

// Whether something accepts connections on the loopback port.
inline bool answers(int port) {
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

// Starts WebKit's WebDriver server on a free loopback port, attached to the program's inspector at
// `target`, and sets `port` to the port it listens on. A port found free may be taken by the time the
// driver binds it (on a busy machine any connection made meanwhile may get it as its own): a driver
// that could not listen is started again on another.
inline void start_driver(Program& driver, const std::string& target, int& port) {
    constexpr int kStarts = 5;
    for (int attempt = 1;; ++attempt) {
        const auto ports = free_ports(1);
        ASSERT_EQ(ports.size(), 1U);
        port = ports[0];
        ASSERT_NO_FATAL_FAILURE(
            driver.start(TAVRA_WEBDRIVER_PATH, {"--port=" + std::to_string(port), "--target=" + target}));
        ASSERT_TRUE(eventually([&] { return driver_ready(port) || !driver.running(); })) << driver.standard_error();
        if (driver.running()) return;
        ASSERT_LT(attempt, kStarts) << driver.standard_error();
    }
}

inline std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

inline void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The desktop's default web browser, as the program finds it through GIO: the recorder
// scripts/with-keyring.sh installs in the session's own folders.
class RecordingBrowser {
public:
    void install() { ASSERT_NE(std::getenv("TAVRA_TEST_BROWSER_LOG"), nullptr) << "run under scripts/with-desktop.sh"; }

    [[nodiscard]] std::vector<std::string> opened() const { return opened_in_browser(); }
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
        // A GLib critical is a fault in the program, whichever story ran into it.
        const std::string errors = program_.standard_error();
        EXPECT_EQ(errors.find("CRITICAL **"), std::string::npos) << errors;
        if (!HasFailure()) return;
        // What the screen and the program said when a step failed.
        static_cast<void>(display_.save_screen_png(artifacts_.path("failure-screen.png").string()));
        std::cerr << "program's standard error:\n"
                  << program_.standard_error() << "\ndriver's:\n"
                  << driver_.standard_error() << '\n';
    }

    // Starts the program with these arguments against the simulator and the driver attached to it.
    // WebKit's inspector variables name loopback addresses: the driver's, and with `http_inspector`
    // the one of the inspector over HTTP too.
    void start_program_and_driver(const std::vector<std::string>& arguments, bool http_inspector = true) {
        const auto ports = free_ports(2);
        ASSERT_EQ(ports.size(), 2U);
        inspector_port_ = ports[0];
        http_inspector_port_ = ports[1];
        const std::string inspector = "127.0.0.1:" + std::to_string(inspector_port_);
        const int service_port = service_port_ != 0 ? service_port_ : simulator_.port();
        std::vector<std::string> variables{"TAVRA_SIMULATOR_PORT=" + std::to_string(service_port),
                                           "WEBKIT_INSPECTOR_SERVER=" + inspector};
        if (http_inspector) {
            variables.push_back("WEBKIT_INSPECTOR_HTTP_SERVER=127.0.0.1:" + std::to_string(http_inspector_port_));
        }
        variables.insert(variables.end(), program_variables_.begin(), program_variables_.end());
        ASSERT_NO_FATAL_FAILURE(program_.start(program_path_.c_str(), arguments, variables));
        ASSERT_TRUE(wait_until_started(display_, *program_tray_)) << program_.standard_error();

        ASSERT_NO_FATAL_FAILURE(start_driver(driver_, inspector, driver_port_));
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

    // Ends the program as the tray's quit does, and forgets its windows and driver. The program has
    // ended once the web engine's helpers have too: they write what the pages stored after the
    // program has gone, and a program started again before that reads the old values.
    void quit() {
        const tavra::desktop_session::ProcessesEnding helpers(program_.engine_helpers());
        ASSERT_TRUE(program_tray_->choose("Sair do Tavra Bot"));
        EXPECT_EQ(program_.exit_status(), 0);
        EXPECT_TRUE(eventually([&] { return helpers.all_ended(); })) << "the web engine's helpers go on";
        forget_program();
    }

    // What the system does to a program it kills: no chance to tidy up.
    void kill_program() {
        session_.reset();
        program_.stop();
        forget_program();
    }

    void forget_program() {
        session_.reset();
        driver_.stop();
        main_.clear();
        avatar_.clear();
    }

    // The login card's button, then the vault dialog's "Continuar e conectar". A click that lands
    // before the page has its vault status does nothing: clicked again until the dialog is there.
    void begin_login() {
        ASSERT_TRUE(page_eventually([&] {
            if (button("Continuar e conectar")) return true;
            if (const auto login = session_->find("section.vorn-connection-summary button")) session_->click(*login);
            return false;
        })) << "no vault dialog after clicking the login card's button";
        ASSERT_NO_FATAL_FAILURE(press("Continuar e conectar"));
    }

    // Connects the account as a user does: the login card, the vault dialog, the approval page in
    // the browser; returns once the page shows the connection.
    void connect_account(const std::string& waiting_screenshot = "") {
        const std::size_t opened_before = browser_.opened().size();
        ASSERT_NO_FATAL_FAILURE(begin_login());
        std::vector<std::string> opened;
        ASSERT_TRUE(eventually([&] { return (opened = browser_.opened()).size() > opened_before; }))
            << "no page opened in the browser";
        ASSERT_EQ(opened.size(), opened_before + 1);
        const std::string approval = opened.back();
        EXPECT_EQ(approval, "https://desktop.quorvane.com" + simulator_.latest_approval_path());
        if (!waiting_screenshot.empty()) screenshot(waiting_screenshot);
        EXPECT_EQ(tavra::test::open_as_browser(approval), 200);
        ASSERT_TRUE(page_eventually([&] { return text_of(".vorn-local-pill") == " Conectado"; }))
            << text_of(".vorn-local-pill");
    }

    // The page can chat: connected with every scope (after a restart, once its refresh is done).
    bool ready_to_chat() {
        return page_eventually([&] {
            return session_->execute(
                       "return document.querySelector('section.vorn-conversation')?.getAttribute('aria-label');") ==
                   "Conversa com o Tavra Bot";
        });
    }

    // The keyring holds the simulator's latest refresh token: the page's own reads rotate the token
    // after connecting, and the keyring catches up once each rotation is stored.
    bool keyring_caught_up() {
        return eventually([&] {
            const auto record = stored_connection_record();
            const std::string refresh_token = simulator_.current_refresh_token();
            return record && !refresh_token.empty() && record->ends_with(":" + refresh_token);
        });
    }

    // The simulator's reply to `text` has come and closes the conversation.
    bool replied_to(const std::string& text) {
        return page_eventually([&] {
            const auto entries = conversation();
            return !entries.empty() && entries.back().className == "vorn-message vorn-message--vorn" &&
                   entries.back().text == "Recebi: " + text;
        });
    }

    // Starts the program, connects the account and waits until it is ready to chat and nothing of the
    // connection is under way.
    void start_connected() {
        ASSERT_NO_FATAL_FAILURE(start());
        ASSERT_NO_FATAL_FAILURE(connect_account());
        ASSERT_TRUE(ready_to_chat());
        ASSERT_TRUE(settled_after_connecting());
    }

    // The page's reads after connecting (the account's history, the first notice poll) have each
    // rotated the refresh token, and the keyring holds the last: no rotation is under way until the
    // next notice poll, half a minute later.
    bool settled_after_connecting() {
        return eventually([&] {
                   return !simulator_.requests(tavra::simulator::kHistoryPath).empty() &&
                          !simulator_.requests(tavra::simulator::kNoticeInboxPath).empty();
               }) &&
               keyring_caught_up();
    }

    // The refresh token the keyring holds becomes the service's current one: a rotation the program
    // was quit in the middle of (the notice poll's, every half minute) does not end the connection
    // for a test about something else.
    void keep_stored_connection_current() {
        const auto record = stored_connection_record();
        ASSERT_TRUE(record);
        simulator_.accept_refresh_token(record->substr(record->rfind(':') + 1), simulator_.latest_device_key());
    }

    // Opens the overflow menu and chooses the item whose text begins with `label`.
    void choose_from_menu(const std::string& label) {
        ASSERT_NO_FATAL_FAILURE(press("Abrir mais opções"));
        ASSERT_TRUE(page_eventually([&] {
            const Json item = session_->execute(
                "const shown = (item) => [...item.childNodes]"
                "  .filter((node) => !(node.nodeType === 1 && node.getAttribute('aria-hidden') === 'true'))"
                "  .map((node) => node.textContent).join('').trim();"
                "return [...document.querySelectorAll('[role=\"menu\"] [role^=\"menuitem\"]')]"
                ".find((item) => shown(item).startsWith(arguments[0])) ?? null;",
                Json::array({label}));
            if (!item.is_object()) return false;
            session_->click(item[kElementKey].get<std::string>());
            return true;
        })) << "no menu item "
            << label;
    }

    // Clicks the button named `name` inside the first element matching `css` whose text holds
    // `holding`, once it is there and enabled.
    void press_within(const std::string& css, const std::string& holding, const std::string& name) {
        ASSERT_TRUE(page_eventually([&] {
            const Json found = session_->execute(
                "const [css, holding, name] = arguments;"
                "const scope = [...document.querySelectorAll(css)].find((e) => e.textContent.includes(holding));"
                "return [...(scope?.querySelectorAll('button') ?? [])]"
                "  .find((b) => !b.disabled && (b.getAttribute('aria-label') ?? b.textContent).trim() === name) ?? "
                "null;",
                Json::array({css, holding, name}));
            if (!found.is_object()) return false;
            session_->click(found[kElementKey].get<std::string>());
            return true;
        })) << "no button "
            << name << " in " << css << " holding " << holding;
    }

    // The texts of every element matching `css`, in order.
    std::vector<std::string> texts_of(const std::string& css) {
        const Json texts = session_->execute(
            "return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent);", Json::array({css}));
        return texts.get<std::vector<std::string>>();
    }

    // Counts, from now on, each time the avatar window's button starts its notice reaction.
    void count_avatar_reactions() {
        use_avatar();
        static_cast<void>(
            session_->execute("globalThis.__reactions = 0;"
                              "const view = document.querySelector('main.vorn-avatar-float');"
                              "let noticing = view.classList.contains('is-noticing');"
                              "new MutationObserver(() => {"
                              "  const now = view.classList.contains('is-noticing');"
                              "  if (now && !noticing) globalThis.__reactions += 1;"
                              "  noticing = now;"
                              "}).observe(view, {attributes: true, attributeFilter: ['class']});"));
        use_main();
    }

    int avatar_reactions() {
        use_avatar();
        const Json count = session_->execute("return globalThis.__reactions ?? -1;");
        use_main();
        return count.get<int>();
    }

    void use_main() { session_->switch_to_window(main_); }
    void use_avatar() { session_->switch_to_window(avatar_); }

    // A page screenshot of the current window once two frames have been drawn.
    void screenshot(const std::string& name) {
        static_cast<void>(
            session_->execute_async("const done = arguments[arguments.length - 1];"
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
            // The driver does not scroll a button the workspace's edge cuts in half; it is clicked
            // once whole in view.
            static_cast<void>(
                session_->execute("arguments[0].scrollIntoView({block: 'nearest'});", Json::array({reference})));
            session_->click(*element);
            return true;
        })) << "no button "
            << name;
    }

    std::string text_of(const std::string& css) {
        const Json text =
            session_->execute("return document.querySelector(arguments[0])?.textContent ?? null;", Json::array({css}));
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
    // Where the program finds the service when not at the simulator itself.
    int service_port_ = 0;
    tavra::simulator::ServiceSimulator simulator_;
    tavra::test::ScopedTestRouting routing_{simulator_.routing()};
    XDisplay display_;
    Tray tray_;
    // More of the program's environment, on top of the test's own.
    std::vector<std::string> program_variables_;
    // Where the program's tray item registers: a tray on the program's own session bus.
    Tray* program_tray_ = &tray_;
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

}  // namespace tavra::e2e
