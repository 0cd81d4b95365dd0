// Many page calls at once: a thousand sends and a thousand status reads held up together by a
// keyring that stops answering, for longer than the web engine keeps its idle JavaScript context,
// then answered together when it answers again. The program lives, and every call gets its answer.

#include "e2e/end_to_end_fixture.hpp"
#include "secure_vault/glib_handle.hpp"

#include <csignal>

namespace {

using namespace tavra::e2e;

// The session's keyring daemon, stopped until resumed: every call it takes waits, unanswered.
class StoppedKeyring {
public:
    StoppedKeyring() {
        const auto bus = tavra::vault::adopt_object(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
        if (!bus) return;
        const tavra::vault::GVariantHandle owner(g_dbus_connection_call_sync(
            bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "GetConnectionUnixProcessID", g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, 20000, nullptr, nullptr));
        if (!owner) return;
        guint32 pid = 0;
        g_variant_get(owner.get(), "(u)", &pid);
        pid_ = static_cast<pid_t>(pid);
        stopped_ = pid_ > 0 && kill(pid_, SIGSTOP) == 0;
    }
    ~StoppedKeyring() { resume(); }
    StoppedKeyring(const StoppedKeyring&) = delete;
    StoppedKeyring& operator=(const StoppedKeyring&) = delete;

    [[nodiscard]] bool stopped() const { return stopped_; }

    void resume() {
        if (stopped_) kill(pid_, SIGCONT);
        stopped_ = false;
    }

private:
    pid_t pid_ = 0;
    bool stopped_ = false;
};

// How many of each call the page makes at once.
constexpr int kCallsOfEachKind = 1000;
// How long the keyring stands still. The engine lets go of the JavaScript context it reads the
// page's messages into after some seconds without a message, and makes a new one for the next:
// the calls must be awaited across such a release, more than once.
constexpr auto kStall = 25s;

// Fires the calls and counts how each settles in globalThis.__calls.
constexpr const char* kFireCalls =
    "const [count] = arguments;"
    "const calls = {settled: 0, statusesConnected: 0, sendsAnswered: 0, other: []};"
    "globalThis.__calls = calls;"
    "const shell = globalThis.__tavraShell;"
    "const odd = (what) => { if (calls.other.length < 5) calls.other.push(what); };"
    "const lost = 'Não foi possível falar com o Tavra Bot Desktop.';"
    "for (let i = 0; i < count; ++i) {"
    "  shell.invoke('send_quorvane_message', {content: `carga ${i}`, continuityHandoffId: null,"
    "                                          startNewTask: false})"
    "    .then((ok) => { if (ok && typeof ok === 'object') calls.sendsAnswered += 1; else odd({send: ok}); },"
    "          (error) => { if (typeof error === 'string' && error && error !== lost) calls.sendsAnswered += 1;"
    "                       else odd({sendError: String(error)}); })"
    "    .finally(() => { calls.settled += 1; });"
    "  shell.invoke('quorvane_connection_status', {})"
    "    .then((ok) => { if (ok?.connection === 'connected') calls.statusesConnected += 1; else odd({status: ok}); },"
    "          (error) => odd({statusError: String(error)}))"
    "    .finally(() => { calls.settled += 1; });"
    "}"
    "return null;";

TEST_F(EndToEnd, AThousandCallsOfEachKindHeldUpTogetherAreAllAnsweredAndTheProgramLives) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(connect_account());
    ASSERT_TRUE(ready_to_chat());
    ASSERT_TRUE(settled_after_connecting());

    {
        StoppedKeyring keyring;
        ASSERT_TRUE(keyring.stopped()) << "no keyring daemon to stop";
        static_cast<void>(session_->execute(kFireCalls, Json::array({kCallsOfEachKind})));
        std::this_thread::sleep_for(kStall);
        ASSERT_TRUE(program_.running()) << program_.standard_error();
    }
    Json calls;
    const bool all_settled = page_eventually([&] {
        calls = session_->execute("return globalThis.__calls;");
        return calls.value("settled", 0) == 2 * kCallsOfEachKind;
    });
    ASSERT_TRUE(program_.running()) << "the program ended while the calls were answered, with "
                                    << program_.exit_status().value_or(0) << ": " << program_.standard_error();
    ASSERT_TRUE(all_settled) << calls.dump();
    EXPECT_EQ(calls["statusesConnected"], kCallsOfEachKind) << calls.dump();
    EXPECT_EQ(calls["sendsAnswered"], kCallsOfEachKind) << calls.dump();
    screenshot("01-every-call-answered.png");

    ASSERT_NO_FATAL_FAILURE(quit());
    // What the sanitizers found in the program, when it runs under them, up to its end.
    const std::string errors = program_.standard_error();
    EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("runtime error:"), std::string::npos) << errors;
}

}  // namespace
