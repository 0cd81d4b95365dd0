// Many page calls at once: a thousand sends and a thousand status reads held up together by a
// keyring that stops answering, for longer than the web engine keeps its idle JavaScript context,
// then answered when it answers again. The program lives, and every call gets its answer.

#include "e2e/end_to_end_fixture.hpp"

#include <csignal>

namespace {

using namespace tavra::e2e;

// How many sends and status reads the page makes at once. The sends are answered one after
// another as the service's replies come, the status reads together once the keyring answers: the
// engine makes and drops its message contexts all along the sends' answers. The sanitizer build
// answers sends several times slower, and makes fewer.
constexpr int kStatusReads = 1000;
#if defined(__SANITIZE_ADDRESS__)
constexpr int kSends = 150;
#else
constexpr int kSends = 1000;
#endif
// How long the keyring stands still: well past the engine's release of the context it read the
// calls into (it lets go of one after some seconds without messages, and makes a new one for the next).
constexpr auto kStall = 25s;
// The engine's string tables broke in the first round and the program died in a later one, often
// only when the engine let go of the next idle context: the calls are held up and answered twice.
constexpr int kRounds = 2;
// Every send's answer, at the pace of a busy two-core machine; the status reads come first.
constexpr auto kAnswersPatience = 180s;

// Fires the calls and counts how each settles in globalThis.__calls.
constexpr const char* kFireCalls =
    "const [sends, statusReads] = arguments;"
    "const calls = {settled: 0, statusesConnected: 0, sendsAnswered: 0, other: []};"
    "globalThis.__calls = calls;"
    "const shell = globalThis.__tavraShell;"
    "const odd = (what) => { if (calls.other.length < 5) calls.other.push(what); };"
    "const lost = 'Não foi possível falar com o Tavra Bot Desktop.';"
    "for (let i = 0; i < Math.max(sends, statusReads); ++i) {"
    "  if (i < sends) shell.invoke('send_quorvane_message', {content: `carga ${i}`, continuityHandoffId: null,"
    "                                          startNewTask: false})"
    "    .then((ok) => { if (ok && typeof ok === 'object') calls.sendsAnswered += 1; else odd({send: ok}); },"
    "          (error) => { if (typeof error === 'string' && error && error !== lost) calls.sendsAnswered += 1;"
    "                       else odd({sendError: String(error)}); })"
    "    .finally(() => { calls.settled += 1; });"
    "  if (i < statusReads) shell.invoke('quorvane_connection_status', {})"
    "    .then((ok) => { if (ok?.connection === 'connected') calls.statusesConnected += 1; else odd({status: ok}); },"
    "          (error) => odd({statusError: String(error)}))"
    "    .finally(() => { calls.settled += 1; });"
    "}"
    "return null;";

TEST_F(EndToEnd, HundredsOfCallsHeldUpTogetherAreAllAnsweredAndTheProgramLives) {
    ASSERT_NO_FATAL_FAILURE(start_connected());

    for (int round = 1; round <= kRounds; ++round) {
        {
            StoppedProcess keyring(keyring_daemon_pid());
            ASSERT_TRUE(keyring.stopped()) << "no keyring daemon to stop";
            static_cast<void>(session_->execute(kFireCalls, Json::array({kSends, kStatusReads})));
            std::this_thread::sleep_for(kStall);
            ASSERT_TRUE(program_.running()) << "round " << round << ": the program ended while the calls waited, with "
                                            << program_.exit_status().value_or(0) << ": " << program_.standard_error();
        }
        Json calls;
        const auto give_up = std::chrono::steady_clock::now() + kAnswersPatience;
        bool all_settled = false;
        while (program_.running() && !all_settled && std::chrono::steady_clock::now() < give_up) {
            try {
                calls = session_->execute("return globalThis.__calls;");
                all_settled = calls.value("settled", 0) == kSends + kStatusReads;
            } catch (const WebDriverError&) {
                // A page busy with the answers may miss the driver's own limit: asked again.
            }
            if (!all_settled) std::this_thread::sleep_for(200ms);
        }
        ASSERT_TRUE(program_.running()) << "round " << round
                                        << ": the program ended while the calls were answered, with "
                                        << program_.exit_status().value_or(0) << ": " << program_.standard_error();
        ASSERT_TRUE(all_settled) << "round " << round << ": " << calls.dump();
        EXPECT_EQ(calls["statusesConnected"], kStatusReads) << "round " << round << ": " << calls.dump();
        EXPECT_EQ(calls["sendsAnswered"], kSends) << "round " << round << ": " << calls.dump();
    }
    screenshot("01-every-call-answered.png");

    ASSERT_NO_FATAL_FAILURE(quit());
    // What the sanitizers found in the program, when it runs under them, up to its end.
    const std::string errors = program_.standard_error();
    EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("runtime error:"), std::string::npos) << errors;
}

}  // namespace
