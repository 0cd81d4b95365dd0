// Faults as a user meets them: a locked keyring at start-up, no keyring at all, a keyring that stops
// under a disconnect and hundreds of sends, a keyring that hangs while the program ends, the service
// out of reach, a refresh the service refuses, and the program killed while a reply streams in.

#include <atomic>
#include <cstring>

#include "e2e/end_to_end_fixture.hpp"
#include "e2e/service_gate.hpp"
#include "secure_vault/glib_handle.hpp"

namespace {

using namespace tavra::e2e;
namespace simulator = tavra::simulator;

// --- the session's keyring, as the desktop locks and unlocks it ---

using Variant = tavra::vault::GVariantHandle;

GDBusConnection* session_bus() {
    static GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    return bus;
}

Variant call_secrets(const char* interface, const char* method, GVariant* parameters) {
    return Variant(g_dbus_connection_call_sync(session_bus(), "org.freedesktop.secrets", "/org/freedesktop/secrets",
                                               interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 20000,
                                               nullptr, nullptr));
}

std::string default_collection() {
    const Variant alias = call_secrets("org.freedesktop.Secret.Service", "ReadAlias", g_variant_new("(s)", "default"));
    if (!alias) return {};
    const gchar* path = nullptr;
    g_variant_get(alias.get(), "(&o)", &path);
    return path;
}

bool lock_keyring() {
    const std::string collection = default_collection();
    const gchar* collections[] = {collection.c_str(), nullptr};
    const Variant locked = call_secrets("org.freedesktop.Secret.Service", "Lock", g_variant_new("(^ao)", collections));
    return !collection.empty() && locked;
}

// With the password scripts/with-keyring.sh made the keyring with, as the desktop's own unlock
// does; no prompt.
bool unlock_keyring() {
    const std::string collection = default_collection();
    const Variant session = call_secrets("org.freedesktop.Secret.Service", "OpenSession",
                                         g_variant_new("(sv)", "plain", g_variant_new_string("")));
    if (collection.empty() || !session) return false;
    const gchar* session_path = nullptr;
    g_variant_get(session.get(), "(v&o)", nullptr, &session_path);
    static constexpr unsigned char kPassword[] = {'p', 'w'};
    GVariant* secret =
        g_variant_new("(o@ay@ays)", session_path, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, nullptr, 0, 1),
                      g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, kPassword, sizeof kPassword, 1), "text/plain");
    const Variant unlocked =
        call_secrets("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword",
                     g_variant_new("(o@(oayays))", collection.c_str(), secret));
    return unlocked != nullptr;
}

// The session's keyring daemon stopped, as a keyring that hangs: it takes every call and answers
// none until it is resumed, which it is at the latest when this goes. Counts the calls sent to it
// from then on, as a monitor of the bus sees them.
class HungKeyring {
public:
    HungKeyring() = default;
    HungKeyring(const HungKeyring&) = delete;
    HungKeyring& operator=(const HungKeyring&) = delete;
    ~HungKeyring() {
        resume();
        if (monitor_) g_dbus_connection_remove_filter(monitor_.get(), filter_);
    }

    void stop() {
        const Variant owner = call_bus("GetNameOwner", g_variant_new("(s)", "org.freedesktop.secrets"));
        ASSERT_NE(owner, nullptr) << "no keyring on the session bus";
        const gchar* name = nullptr;
        g_variant_get(owner.get(), "(&s)", &name);
        owner_ = name;
        const Variant process = call_bus("GetConnectionUnixProcessID", g_variant_new("(s)", owner_.c_str()));
        ASSERT_NE(process, nullptr);
        guint32 pid = 0;
        g_variant_get(process.get(), "(u)", &pid);
        pid_ = static_cast<pid_t>(pid);

        monitor_ = tavra::desktop_session::new_session_connection();
        ASSERT_NE(monitor_, nullptr);
        filter_ = g_dbus_connection_add_filter(monitor_.get(), &count_calls, this, nullptr);
        const gchar* every_message[] = {nullptr};
        const Variant monitoring(g_dbus_connection_call_sync(
            monitor_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.Monitoring",
            "BecomeMonitor", g_variant_new("(^asu)", every_message, 0U), nullptr, G_DBUS_CALL_FLAGS_NONE, 20000,
            nullptr, nullptr));
        ASSERT_NE(monitoring, nullptr);
        ASSERT_EQ(kill(pid_, SIGSTOP), 0);
        stopped_ = true;
        counted_before_ = counted_.load();
    }

    void resume() {
        if (stopped_) kill(pid_, SIGCONT);
        stopped_ = false;
    }

    // Calls sent to the keyring since it was stopped.
    [[nodiscard]] int calls() const { return counted_.load() - counted_before_; }

private:
    static Variant call_bus(const char* method, GVariant* parameters) {
        return Variant(g_dbus_connection_call_sync(session_bus(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                   "org.freedesktop.DBus", method, parameters, nullptr,
                                                   G_DBUS_CALL_FLAGS_NONE, 20000, nullptr, nullptr));
    }

    // A monitor only looks: everything but the answers meant for it is counted and dropped, so that
    // its connection never answers anything.
    static GDBusMessage* count_calls(GDBusConnection* connection, GDBusMessage* message, gboolean incoming,
                                     gpointer data) noexcept {
        if (!incoming) return message;
        const char* destination = g_dbus_message_get_destination(message);
        const char* own = g_dbus_connection_get_unique_name(connection);
        if (destination && own && std::strcmp(destination, own) == 0) return message;
        auto& self = *static_cast<HungKeyring*>(data);
        if (g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL && destination &&
            (self.owner_ == destination || std::strcmp(destination, "org.freedesktop.secrets") == 0)) {
            ++self.counted_;
        }
        // A filter that drops a message owns it.
        const auto dropped = tavra::vault::adopt_object(message);
        return nullptr;
    }

    std::string owner_;
    pid_t pid_ = 0;
    bool stopped_ = false;
    tavra::vault::GObjectHandle<GDBusConnection> monitor_;
    guint filter_ = 0;
    std::atomic<int> counted_{0};
    int counted_before_ = 0;
};

// Files under the home folder (the program's data, caches and settings among them) holding `text`.
std::vector<std::string> files_holding(const std::string& text) {
    std::vector<std::string> found;
    std::error_code error;
    for (auto entry = fs::recursive_directory_iterator(std::getenv("HOME"), error);
         entry != fs::recursive_directory_iterator(); entry.increment(error)) {
        if (error) break;
        if (entry->is_regular_file(error) && read_file(entry->path()).find(text) != std::string::npos) {
            found.push_back(entry->path().string());
        }
    }
    return found;
}

// A session bus of its own with no keyring on it: it names no service folders, so nothing answers
// for the Secret Service, nor is one started when the program asks for it.
class BusWithoutKeyring {
public:
    void start() {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        ASSERT_NE(runtime, nullptr);
        const fs::path config = fs::path(runtime) / "bus-without-keyring.conf";
        socket_ = fs::path(runtime) / "bus-without-keyring";
        write_file(config,
                   "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig>\n  <type>session</type>\n  <listen>" +
                       address() +
                       "</listen>\n  <auth>EXTERNAL</auth>\n"
                       "  <policy context=\"default\">\n    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                       "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n");
        std::error_code ignored;
        fs::remove(socket_, ignored);
        const tavra::vault::GCharHandle found(g_find_program_in_path("dbus-daemon"));
        ASSERT_NE(found, nullptr) << "dbus-daemon is missing";
        const std::string daemon(found.get());
        ASSERT_NO_FATAL_FAILURE(daemon_.start(
            daemon.c_str(), {"--nofork", "--nopidfile", "--print-address=2", "--config-file=" + config.string()}));
        // The address is printed once the daemon listens; its socket file is there from before.
        ASSERT_TRUE(eventually(
            [&] { return daemon_.standard_error().find(address()) != std::string::npos || !daemon_.running(); }));
        ASSERT_TRUE(daemon_.running()) << daemon_.standard_error();
    }

    [[nodiscard]] std::string address() const { return "unix:path=" + socket_.string(); }

private:
    fs::path socket_;
    Program daemon_;
};

// Owns the Secret Service's name on a bus and never answers a call: a keyring daemon that hangs.
class SilentSecretService {
public:
    ~SilentSecretService() {
        if (bus_) g_dbus_connection_remove_filter(bus_.get(), filter_);
    }

    void start(const std::string& address) {
        bus_ = tavra::desktop_session::new_session_connection(address);
        ASSERT_NE(bus_, nullptr);
        filter_ = g_dbus_connection_add_filter(bus_.get(), &swallow_calls, this, nullptr);
        const Variant owned(g_dbus_connection_call_sync(
            bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.secrets", 4U /* do not queue */), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, 20000, nullptr, nullptr));
        ASSERT_NE(owned, nullptr);
        guint32 outcome = 0;
        g_variant_get(owned.get(), "(u)", &outcome);
        ASSERT_EQ(outcome, 1U) << "the name has another owner";
    }

    // Calls received so far, none of them ever answered.
    [[nodiscard]] int calls() const { return calls_.load(); }

private:
    static GDBusMessage* swallow_calls(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                                       gpointer data) noexcept {
        if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) return message;
        ++static_cast<SilentSecretService*>(data)->calls_;
        // A filter that drops a message owns it.
        const auto dropped = tavra::vault::adopt_object(message);
        return nullptr;
    }

    tavra::vault::GObjectHandle<GDBusConnection> bus_;
    guint filter_ = 0;
    std::atomic<int> calls_{0};
};

// A page command through the shell's bridge, awaited: {"ok":value} or {"error":text}.
Json call_command(WebDriverSession& session, const std::string& command, const Json& arguments = Json::object()) {
    return session.execute_async(
        "const [command, args, done] = arguments;"
        "globalThis.__tavraShell.invoke(command, args).then((ok) => done({ok}), (error) => done({error}));",
        Json::array({command, arguments}));
}

TEST_F(EndToEnd, AKeyringThatNeverAnswersHoldsUpNeitherTheWindowsNorThePage) {
    BusWithoutKeyring bus;
    ASSERT_NO_FATAL_FAILURE(bus.start());
    SilentSecretService secrets;
    ASSERT_NO_FATAL_FAILURE(secrets.start(bus.address()));
    Tray tray(Tray::Watcher::Now, bus.address());
    program_tray_ = &tray;
    program_variables_ = {"DBUS_SESSION_BUS_ADDRESS=" + bus.address()};
    ASSERT_NO_FATAL_FAILURE(start());
    desktop_screenshot("01-shown-while-the-keyring-is-silent.png");
    EXPECT_TRUE(eventually([&] { return secrets.calls() > 0; })) << "the program did not ask the keyring";

    // Commands that need no keyring answer while the keyring has answered nothing.
    EXPECT_EQ(call_command(*session_, "secure_vault_status"),
              (Json{{"ok", {{"status", "ready"}, {"pairing", "notConnected"}}}}));
    EXPECT_EQ(call_command(*session_, "set_avatar_visual_state", {{"state", "thinking"}}), (Json{{"ok", nullptr}}));
    use_avatar();
    EXPECT_TRUE(page_eventually([&] { return avatar_state_class().find("thinking") != std::string::npos; }))
        << avatar_state_class();
    use_main();
    screenshot("02-page-answers.png");
    ASSERT_NO_FATAL_FAILURE(quit());
}

// A disconnect under a keyring that has stopped for good gives up, and lets go of the hundreds of
// sends asked behind it, which then wait in their token refresh for the keyring: the status reads
// asked among them and the update check still answer.
TEST_F(EndToEnd, SendsWaitingForAStoppedKeyringLeaveThreadsForStatusReadsAndTheUpdateCheck) {
    constexpr int kSends = 200;
    ASSERT_NO_FATAL_FAILURE(start_connected());

    // Stopped for good: every call on the keyring waits until its caller's own timeout.
    HungKeyring keyring;
    ASSERT_NO_FATAL_FAILURE(keyring.stop());
    static_cast<void>(
        session_->execute("const shell = globalThis.__tavraShell;"
                          "const asked = globalThis.__asked = {forget: null, sends: 0, statuses: 0};"
                          "shell.invoke('forget_quorvane_connection', {}).then("
                          "  () => { asked.forget = 'forgotten'; }, (failure) => { asked.forget = failure; });"
                          "const sent = () => { asked.sends += 1; };"
                          "for (let i = 0; i < arguments[0]; ++i) {"
                          "  shell.invoke('send_quorvane_message', {content: `mensagem ${i}`}).then(sent, sent);"
                          "  shell.invoke('quorvane_connection_status', {}).then(() => { asked.statuses += 1; });"
                          "}",
                          Json::array({kSends})));
    Json asked;
    const auto read_asked = [&] { asked = session_->execute("return globalThis.__asked;"); };
    // The disconnect's call on the keyring gives up first.
    ASSERT_TRUE(page_eventually([&] {
        read_asked();
        return !asked["forget"].is_null();
    })) << asked.dump();
    EXPECT_EQ(asked["forget"], "não foi possível limpar a credencial local desta conexão");

    EXPECT_TRUE(page_eventually([&] {
        read_asked();
        return asked["statuses"] == kSends;
    })) << asked.dump();
    const Json update = session_->execute_async(
        "const done = arguments[arguments.length - 1];"
        "globalThis.__tavraShell.checkUpdate(15000).then((record) => done({record}),"
        "  (failure) => done({failure: String(failure)}));",
        Json::array(), std::chrono::milliseconds(15000));
    EXPECT_EQ(update, (Json{{"record", nullptr}}));
    read_asked();
    EXPECT_LT(asked["sends"].get<int>(), kSends) << "the keyring answered the sends' refreshes";
    screenshot("01-answering-while-sends-wait.png");

    keyring.resume();
    ASSERT_NO_FATAL_FAILURE(quit());
}

// How a desktop ends the program: its tray's quit, or a logout's SIGTERM.
enum class Ending : std::uint8_t { TrayQuit, Terminate };

class EndingDuringARotation : public EndToEnd, public testing::WithParamInterface<Ending> {};

// The service has taken the refresh token when the program is told to end: the rotated one is still
// stored, and the next start finds its connection.
TEST_P(EndingDuringARotation, StoresTheRotatedTokenAndTheConnectionSurvivesTheRestart) {
    ASSERT_NO_FATAL_FAILURE(start_connected());

    const std::size_t refreshes = simulator_.requests(simulator::kRefreshPath).size();
    simulator_.hold(simulator::kRefreshPath);
    static_cast<void>(session_->execute(
        "globalThis.__tavraShell.invoke('refresh_quorvane_connection', {}).catch(() => {}); return null;"));
    ASSERT_TRUE(simulator_.wait_for_requests(simulator::kRefreshPath, refreshes + 1));

    const ProcessesEnding helpers(program_.engine_helpers());
    if (GetParam() == Ending::TrayQuit) {
        ASSERT_TRUE(program_tray_->choose("Sair do Tavra Bot"));
    } else {
        ASSERT_EQ(kill(program_.pid(), SIGTERM), 0);
    }
    // The end has begun (the windows went), or the process is gone already.
    ASSERT_TRUE(eventually([&] { return !program_.running() || display_.program_windows().empty(); }));
    simulator_.release(simulator::kRefreshPath);
    EXPECT_EQ(program_.exit_status(), GetParam() == Ending::TrayQuit ? 0 : -SIGTERM);
    EXPECT_TRUE(eventually([&] { return helpers.all_ended(); })) << "the web engine's helpers go on";
    forget_program();
    ASSERT_TRUE(keyring_caught_up()) << "the keyring kept the token the service had rotated away";

    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(ready_to_chat()) << "the stored connection did not come back";
    EXPECT_EQ(text_of(".vorn-local-pill"), " Conectado");
    screenshot("01-connected-after-the-restart.png");
    ASSERT_NO_FATAL_FAILURE(quit());
}

INSTANTIATE_TEST_SUITE_P(Endings, EndingDuringARotation, testing::Values(Ending::TrayQuit, Ending::Terminate),
                         [](const testing::TestParamInfo<Ending>& ending) {
                             return ending.param == Ending::TrayQuit ? "TrayQuit" : "Terminate";
                         });

// The program's worker pools run at most this many tasks at once between them.
constexpr int kWorkerThreads = 64;

class EndingWhileTheKeyringHangs : public EndToEnd, public testing::WithParamInterface<Ending> {};

// The keyring stops answering with a disconnect in it and every worker of the program held by
// commands that wait for it: the end still comes at once, within its bound for the rotation it lets
// finish, while the keyring answers nothing; a launch made meanwhile becomes the program once the
// old process has gone, with its windows; and the disconnect it asked for is done then.
TEST_P(EndingWhileTheKeyringHangs, TheProcessEndsAndALaunchMeanwhileStartsTheProgramAgain) {
    ASSERT_NO_FATAL_FAILURE(start_connected());

    HungKeyring keyring;
    ASSERT_NO_FATAL_FAILURE(keyring.stop());
    // Refreshes take every worker they may have (the first reads the keyring, the others wait for its
    // lock), the disconnect waits in the keyring's lane; the messages wait behind the disconnect.
    static_cast<void>(session_->execute(
        "const [refreshes, messages] = arguments;"
        "const shell = globalThis.__tavraShell;"
        "for (let i = 0; i < refreshes; ++i) shell.invoke('refresh_quorvane_connection', {}).catch(() => {});"
        "shell.invoke('forget_quorvane_connection', {}).catch(() => {});"
        "for (let i = 0; i < messages; ++i) shell.invoke('send_quorvane_message', {content: 'oi'}).catch(() => {});"
        "return null;",
        Json::array({kWorkerThreads - 1, kWorkerThreads})));
    // The first refresh and the disconnect wait in the keyring: every refresh came before.
    ASSERT_TRUE(eventually([&] { return keyring.calls() >= 2; })) << keyring.calls();
    screenshot("01-keyring-hangs.png");

    const ProcessesEnding helpers(program_.engine_helpers());
    const int calls_before_the_end = keyring.calls();
    if (GetParam() == Ending::TrayQuit) {
        ASSERT_TRUE(program_tray_->choose("Sair do Tavra Bot"));
    } else {
        ASSERT_EQ(kill(program_.pid(), SIGTERM), 0);
    }
    ASSERT_TRUE(eventually([&] { return !program_.running() || display_.program_windows().empty(); }));
    // Started again from the desktop's menu while the program ends: a launch with nothing to hand over.
    Program launched;
    ASSERT_NO_FATAL_FAILURE(
        launched.start(program_path_.c_str(), {}, {"TAVRA_SIMULATOR_PORT=" + std::to_string(simulator_.port())}));

    EXPECT_EQ(program_.exit_status(), GetParam() == Ending::TrayQuit ? 0 : -SIGTERM);
    // Each keyring call is given up after a while, and each refresh waiting behind one then sends
    // another: none was, so the end did not wait for one to be given up.
    EXPECT_EQ(keyring.calls(), calls_before_the_end) << "the end came only after a keyring call was given up";
    EXPECT_TRUE(eventually([&] { return helpers.all_ended(); })) << "the web engine's helpers go on";
    forget_program();

    ASSERT_TRUE(wait_until_started(display_, tray_))
        << "the launch made while the program ended shows nothing: " << launched.standard_error();
    keyring.resume();
    EXPECT_TRUE(eventually([&] { return !stored_connection_record(); })) << "the disconnect was never done";
    ASSERT_TRUE(tray_.choose("Sair do Tavra Bot"));
    EXPECT_EQ(launched.exit_status(), 0);
    EXPECT_EQ(launched.standard_error().find("CRITICAL **"), std::string::npos) << launched.standard_error();
}

INSTANTIATE_TEST_SUITE_P(Endings, EndingWhileTheKeyringHangs, testing::Values(Ending::TrayQuit, Ending::Terminate),
                         [](const testing::TestParamInfo<Ending>& ending) {
                             return ending.param == Ending::TrayQuit ? "TrayQuit" : "Terminate";
                         });

// "Desconectar" while the keyring hangs, and the program quit before the keyring has done it: the
// next start does it before it reads the connection, and the page shows the login, never the
// account. A connection made after that is kept.
TEST_F(EndToEnd, ADisconnectTheKeyringHadNotDoneAtQuitIsDoneByTheNextStart) {
    ASSERT_NO_FATAL_FAILURE(start_connected());

    {
        HungKeyring keyring;
        ASSERT_NO_FATAL_FAILURE(keyring.stop());
        ASSERT_NO_FATAL_FAILURE(press("Abrir mais opções"));
        ASSERT_NO_FATAL_FAILURE(press("Conta e atualizações", "menuitem"));
        ASSERT_NO_FATAL_FAILURE(press("Desconectar"));
        ASSERT_TRUE(eventually([&] { return keyring.calls() >= 1; })) << "the disconnect never reached the keyring";
        screenshot("01-disconnecting-while-the-keyring-hangs.png");
        ASSERT_NO_FATAL_FAILURE(quit());
    }  // the keyring answers again

    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(page_eventually([&] { return session_->find("section.vorn-connection-summary--login").has_value(); }))
        << text_of(".vorn-local-pill");
    EXPECT_EQ(text_of(".vorn-local-pill"), " Entrar");
    EXPECT_EQ(call_command(*session_, "quorvane_connection_status"),
              (Json{{"ok", {{"connection", "notConnected"}, {"browser", "notOpened"}, {"scopes", Json::array()}}}}));
    EXPECT_EQ(stored_connection_record(), std::nullopt);
    screenshot("02-not-connected-at-the-next-start.png");

    ASSERT_NO_FATAL_FAILURE(connect_account());
    ASSERT_TRUE(ready_to_chat());
    ASSERT_TRUE(settled_after_connecting());
    ASSERT_NO_FATAL_FAILURE(quit());
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(ready_to_chat()) << "the connection made after the disconnect did not come back";
    EXPECT_EQ(text_of(".vorn-local-pill"), " Conectado");
    ASSERT_NO_FATAL_FAILURE(quit());
}

// A program that cannot reach the keyring at start-up, met after a connection was stored.
class KeyringFaults : public EndToEnd {
protected:
    // Connects, lets the page's first token rotations finish (quitting during one would leave a
    // spent token behind), keeps what the keyring and the service hold, and quits.
    void connect_and_quit() {
        ASSERT_NO_FATAL_FAILURE(start_connected());
        record_ = stored_connection_record();
        ASSERT_TRUE(record_);
        refresh_token_ = simulator_.current_refresh_token();
        ASSERT_NO_FATAL_FAILURE(quit());
    }

    // The page reads unconnected; a login cannot keep its device key, so it stops before the
    // browser and says so; the program runs on until it is quit.
    void expect_unconnected_and_login_refused(const std::string& shot) {
        ASSERT_TRUE(
            page_eventually([&] { return session_->find("section.vorn-connection-summary--login").has_value(); }));
        EXPECT_EQ(text_of(".vorn-local-pill"), " Entrar");
        EXPECT_EQ(text_of(".vorn-connection-summary--login strong"), "Conecte sua conta Tavra Bot");
        screenshot("01-" + shot + ".png");
        const std::size_t opened = browser_.opened().size();
        ASSERT_NO_FATAL_FAILURE(begin_login());
        ASSERT_NO_FATAL_FAILURE(choose_from_menu("Conta e atualizações"));
        ASSERT_TRUE(page_eventually([&] {
            return text_of(".vorn-pairing__notice") ==
                   "Não foi possível iniciar a conexão segura. Nenhuma credencial foi alterada. Tente novamente em "
                   "alguns instantes.";
        })) << text_of(".vorn-pairing__notice");
        EXPECT_EQ(browser_.opened().size(), opened);
        EXPECT_EQ(text_of(".vorn-local-pill"), " Entrar");
        screenshot("02-login-refused.png");
        EXPECT_TRUE(program_.running());
        ASSERT_NO_FATAL_FAILURE(quit());
        EXPECT_EQ(files_holding(refresh_token_), std::vector<std::string>{}) << "the refresh token is in a file";
    }

    std::optional<std::string> record_;
    std::string refresh_token_;
};

TEST_F(KeyringFaults, ALockedKeyringAtStartLosesNothingAndWritesNothingInTheClear) {
    ASSERT_NO_FATAL_FAILURE(connect_and_quit());

    // --- the keyring locked, with no way to unlock it from here: the program starts unconnected ---
    ASSERT_TRUE(lock_keyring());
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(expect_unconnected_and_login_refused("locked-at-start"));

    // --- unlocked again: the same connection, as it was ---
    ASSERT_TRUE(unlock_keyring());
    EXPECT_EQ(stored_connection_record(), record_);
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(ready_to_chat()) << "the stored connection did not come back";
    ASSERT_NO_FATAL_FAILURE(send_message("Voltei."));
    ASSERT_TRUE(replied_to("Voltei."));
    screenshot("03-unlocked.png");
    ASSERT_TRUE(keyring_caught_up());
    EXPECT_EQ(files_holding(simulator_.current_refresh_token()), std::vector<std::string>{});
    ASSERT_NO_FATAL_FAILURE(quit());
}

TEST_F(KeyringFaults, NoKeyringAtStartLosesNothingAndWritesNothingInTheClear) {
    ASSERT_NO_FATAL_FAILURE(connect_and_quit());

    // --- started on a session bus where no Secret Service answers: it runs, unconnected ---
    BusWithoutKeyring bus;
    ASSERT_NO_FATAL_FAILURE(bus.start());
    Tray tray(Tray::Watcher::Now, bus.address());
    program_tray_ = &tray;
    program_variables_ = {"DBUS_SESSION_BUS_ADDRESS=" + bus.address()};
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(expect_unconnected_and_login_refused("no-keyring-at-start"));
    // The keyring on the test's own bus still holds the connection, untouched.
    EXPECT_EQ(stored_connection_record(), record_);
}

TEST_F(EndToEnd, TheServiceOutOfReachIsToldAndTheProgramCarriesOnWhenItComesBack) {
    ServiceGate gate(simulator_.port());
    service_port_ = gate.port();
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(connect_account());
    ASSERT_TRUE(ready_to_chat());
    // A rotation cut off after the service made it would end the connection for good.
    ASSERT_TRUE(settled_after_connecting());

    gate.close();
    const std::string text = "Confirme a reunião das 10h.";
    ASSERT_NO_FATAL_FAILURE(send_message(text));
    ASSERT_TRUE(page_eventually([&] {
        return text_of(".vorn-chat-feedback").ends_with(" O texto voltou ao Composer; nada foi reenviado.");
    })) << text_of(".vorn-chat-feedback");
    EXPECT_EQ(session_->execute("return document.querySelector('#vorn-message').value;"), text);
    EXPECT_EQ(conversation().size(), 1U) << "the message stayed in the conversation";
    EXPECT_EQ(text_of(".vorn-status"), "Pronto");
    EXPECT_TRUE(program_.running());
    screenshot("01-out-of-reach.png");

    gate.open();
    ASSERT_NO_FATAL_FAILURE(send_message(""));
    ASSERT_TRUE(replied_to(text));
    EXPECT_EQ(conversation().size(), 3U);
    EXPECT_EQ(text_of(".vorn-chat-feedback"), "Resposta recebida.");
    EXPECT_EQ(simulator_.requests(simulator::kChatPath).size(), 1U);
    screenshot("02-back.png");
    ASSERT_NO_FATAL_FAILURE(quit());
}

TEST_F(EndToEnd, ARefusedRefreshEndsTheConnectionAndThePageOffersToConnectAgain) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(connect_account());
    ASSERT_TRUE(ready_to_chat());
    // The send's own refresh is the one refused.
    ASSERT_TRUE(settled_after_connecting());

    simulator_.use_scenario(*simulator::scenario_named("refresh-404"));
    ASSERT_NO_FATAL_FAILURE(send_message("Ainda está conectado?"));
    ASSERT_TRUE(page_eventually([&] { return text_of(".vorn-local-pill") == " Entrar"; }))
        << text_of(".vorn-local-pill") << " / " << text_of(".vorn-chat-feedback");
    EXPECT_EQ(text_of(".vorn-connection-summary--login span:not(.vorn-connection-summary__icon)"),
              "A conexão precisa ser refeita para continuar.");
    EXPECT_EQ(text_of(".vorn-connection-summary--login button"), "Entrar novamente ");
    EXPECT_EQ(simulator_.requests(simulator::kChatPath).size(), 0U);
    screenshot("01-connection-ended.png");

    simulator_.use_scenario(*simulator::scenario_named("normal"));
    ASSERT_NO_FATAL_FAILURE(connect_account());
    ASSERT_TRUE(ready_to_chat());
    ASSERT_EQ(session_->execute("return document.querySelector('#vorn-message').value;"), "Ainda está conectado?");
    ASSERT_NO_FATAL_FAILURE(send_message(""));
    ASSERT_TRUE(replied_to("Ainda está conectado?"));
    screenshot("02-connected-again.png");
    ASSERT_NO_FATAL_FAILURE(quit());
}

// The service ends the connection while nobody sends anything: the notice poll's refresh is the
// one refused, and the page shows it without waiting for a send to fail.
TEST_F(EndToEnd, AConnectionEndedInTheBackgroundIsShownAtTheNextNoticePoll) {
    ASSERT_NO_FATAL_FAILURE(start_connected());
    const std::size_t refreshes = simulator_.requests(simulator::kRefreshPath).size();

    simulator_.use_scenario(*simulator::scenario_named("refresh-404"));
    // The next poll comes on the page's own cadence, half a minute after the last.
    ASSERT_TRUE(simulator_.wait_for_requests(simulator::kRefreshPath, refreshes + 1, 90s));
    ASSERT_TRUE(page_eventually([&] { return text_of(".vorn-local-pill") == " Entrar"; }))
        << text_of(".vorn-local-pill");
    EXPECT_EQ(text_of(".vorn-connection-summary--login button"), "Entrar novamente ");
    EXPECT_EQ(text_of(".vorn-connection-summary--login span:not(.vorn-connection-summary__icon)"),
              "A conexão precisa ser refeita para continuar.");
    screenshot("01-ended-in-the-background.png");
    EXPECT_EQ(simulator_.requests(simulator::kChatPath).size(), 0U);
    ASSERT_NO_FATAL_FAILURE(quit());
}

TEST_F(EndToEnd, KilledWhileAReplyStreamsTheProgramStartsAgainWithItsConnectionAndSendsNothingTwice) {
    ASSERT_NO_FATAL_FAILURE(start_connected());

    // The reply's first events go out at once, the rest long after the program is gone.
    simulator_.rewrite_next(simulator::kChatPath, [](tavra::test::ScriptedAnswer answer) {
        for (std::size_t i = 2; i < answer.pieces.size(); ++i) answer.pieces[i].delay = 10min;
        return answer;
    });
    ASSERT_NO_FATAL_FAILURE(send_message("Compre as passagens para sábado."));
    ASSERT_TRUE(page_eventually([&] { return text_of(".vorn-status") == "Pensando"; }));
    ASSERT_TRUE(simulator_.wait_for_requests(simulator::kChatPath, 1));
    screenshot("01-streaming.png");
    kill_program();

    ASSERT_TRUE(keyring_caught_up()) << "the stored connection is not the service's latest";
    const std::size_t history_reads = simulator_.requests(simulator::kHistoryPath).size();
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(ready_to_chat()) << "the stored connection did not come back";
    // The account's history after the restart: the message once, with its reply.
    std::vector<Entry> entries;
    ASSERT_TRUE(page_eventually([&] {
        entries = conversation();
        return simulator_.requests(simulator::kHistoryPath).size() > history_reads && entries.size() == 2;
    })) << entries.size();
    EXPECT_EQ(entries[0].text, "Compre as passagens para sábado.");
    EXPECT_EQ(entries[1].text, "Recebi: Compre as passagens para sábado.");
    screenshot("02-started-again.png");
    EXPECT_EQ(simulator_.requests(simulator::kChatPath).size(), 1U) << "the message was sent again";
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_EQ(simulator_.requests(simulator::kChatPath).size(), 1U) << "the message was sent again";
}

}  // namespace
