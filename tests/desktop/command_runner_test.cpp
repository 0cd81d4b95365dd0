// The headless command runner against the service simulator: a whole browser login, by the page's
// poll and by the callback link, then a chat, and a whole pairing by confirmation code, through the
// program's own dispatcher.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/simulator/service_simulator.hpp"

// Starts the command runner as a child process and drives it over two pipes, one JSON value per
// line in each direction, while a service simulator held by the test plays the remote side. A test
// sends a numbered command, reads lines until the answer with that number arrives, and finds the
// lines read on the way collected as side effects. Order matters: a login or pairing has to be
// begun before the simulator can approve it, and approved before the commands that need the
// connection. The checks cover what the runner writes and which requests reached the simulator.
extern char** environ;

namespace {

using json = nlohmann::ordered_json;

// Owns the child process and both streams. Copying is ruled out because the destructor closes the
// streams and kills the process, which a second copy would do again.
class Runner {
public:
    explicit Runner(int simulator_port) {
        int input[2];
        int output[2];
        EXPECT_EQ(pipe(input), 0);
        EXPECT_EQ(pipe(output), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // File actions run in the child in the order they were added, so its standard input and
        // output are in place before the parent's ends are closed.
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        // If the child kept the write end of its own input, it would never see end of file there.
        posix_spawn_file_actions_addclose(&actions, input[1]);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        // A named string, because the argument array points into it until the spawn call returns.
        const std::string port = std::to_string(simulator_port);
        char* arguments[] = {const_cast<char*>(TAVRA_COMMAND_RUNNER_PATH), const_cast<char*>("--simulator-port"),
                             const_cast<char*>(port.c_str()), nullptr};
        EXPECT_EQ(posix_spawn(&pid_, TAVRA_COMMAND_RUNNER_PATH, &actions, nullptr, arguments, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // The parent gives up the child's ends. With output[1] still open here, next() would block
        // after the child's exit instead of reaching the end.
        close(input[0]);
        close(output[1]);
        // Each stream takes over its descriptor, so closing the stream in the destructor closes
        // the pipe end too.
        to_ = fdopen(input[1], "w");
        from_ = fdopen(output[0], "r");
    }
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;
    ~Runner() {
        if (to_) std::fclose(to_);
        if (from_) std::fclose(from_);
        // The guard matters: kill with the initial -1 would signal every process the user may
        // signal. The wait after it reaps the child, so no zombie is left between tests.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    void send(const json& line) {
        // dump() without indentation escapes line breaks inside strings, so the newline added here
        // is the only one and marks the end of the message.
        const std::string text = line.dump() + "\n";
        std::fwrite(text.data(), 1, text.size(), to_);
        // Output to a pipe is buffered; without the flush the runner would wait for a command
        // while the test waits for its answer.
        std::fflush(to_);
    }

    // The next line the runner writes; null at its end.
    json next() {
        char* text = nullptr;
        size_t size = 0;
        const ssize_t read = getline(&text, &size, from_);
        // The length includes the newline, which the parser skips as whitespace. At the end
        // getline gives -1, and the default value is null, which the reading loops take as their
        // stop.
        json line = read > 0 ? json::parse(std::string(text, static_cast<size_t>(read))) : json();
        std::free(text);
        return line;
    }

    // Calls a command and gives its answer; the side effects seen meanwhile go to `effects`.
    json call(int id, std::string_view command, json args = json::object()) {
        // The window is fixed to "main", so commands are judged as coming from that window. Each
        // call in a test uses a new id, because answer() takes the first line that carries it.
        send({{"id", id}, {"window", "main"}, {"command", command}, {"args", std::move(args)}});
        return answer(id);
    }

    // Reads on until the line with this id. A line with another id, or with none, is kept in
    // `effects` in order of arrival.
    json answer(int id) {
        for (json line = next(); !line.is_null(); line = next()) {
            if (line.contains("id") && line["id"] == id) return line;
            effects.push_back(std::move(line));
        }
        // The runner's output ended without the answer; null makes the caller's comparison fail
        // instead of leaving it waiting.
        return json();
    }

    // Grows across calls until a test clears it, so a test clears it before a step whose effects
    // it compares as a whole.
    std::vector<json> effects;

private:
    pid_t pid_ = -1;
    FILE* to_ = nullptr;
    FILE* from_ = nullptr;
};

// Ordered objects compare key by key in sequence, so the expected text also fixes the order of the
// answer's fields.
json ok(std::string_view value) { return json::parse(value); }

// The connection goes from notConnected through authorizing to connected. The same poll command is
// called before and after the approval, so the approval alone explains the change.
TEST(CommandRunner, LogsInThroughTheBrowserAndChats) {
    tavra::simulator::ServiceSimulator simulator;
    Runner runner(simulator.port());

    EXPECT_EQ(runner.call(1, "quorvane_connection_status"),
              (json{{"id", 1}, {"ok", ok(R"({"connection":"notConnected","browser":"notOpened","scopes":[]})")}}));
    EXPECT_EQ(runner.call(2, "begin_quorvane_login"),
              (json{{"id", 2}, {"ok", ok(R"({"connection":"authorizing","browser":"opened","scopes":[]})")}}));
    // The status call caused no effect and the login just one, the opening of the browser. The
    // test stops here otherwise, since the next check indexes the list.
    ASSERT_EQ(runner.effects.size(), 1U);
    EXPECT_TRUE(runner.effects[0]["browser"].get<std::string>().starts_with(
        "https://desktop.quorvane.com/autorizar-vorn?request="));

    // Until the browser's approval the page's poll finds the wait going on.
    EXPECT_EQ(runner.call(3, "complete_quorvane_browser_approval"),
              (json{{"id", 3}, {"ok", ok(R"({"connection":"authorizing","browser":"opened","scopes":[]})")}}));
    ASSERT_TRUE(simulator.approve_latest());
    const json connected = runner.call(4, "complete_quorvane_browser_approval");
    EXPECT_EQ(connected["ok"]["connection"], "connected");
    EXPECT_EQ(connected["ok"]["scopes"], json(tavra::simulator::default_scopes()));

    const json reply = runner.call(5, "send_quorvane_message", {{"content", "Olá, Tavra"}});
    ASSERT_TRUE(reply.contains("ok")) << reply.dump();
    EXPECT_FALSE(reply["ok"]["content"].get<std::string>().empty());
    // One message sent must mean one chat request, with no silent repeat.
    EXPECT_EQ(simulator.requests(tavra::simulator::kChatPath).size(), 1U);

    const json history = runner.call(6, "read_quorvane_history");
    ASSERT_TRUE(history.contains("ok")) << history.dump();
    EXPECT_EQ(history["ok"].size(), 2U);

    // A command without a value answers with a null "ok". The event goes to the avatar window
    // although the call came from main.
    EXPECT_EQ(runner.call(7, "set_avatar_visual_state", {{"state", "thinking"}}), (json{{"id", 7}, {"ok", nullptr}}));
    EXPECT_EQ(runner.effects.back(),
              (json{{"event", {{"name", "vorn-avatar-visual-state"}, {"window", "avatar"}, {"payload", "thinking"}}}}));
    // Refused because call() speaks as the main window; a refusal carries "error" in place of
    // "ok".
    EXPECT_EQ(runner.call(8, "open_main_from_avatar"),
              (json{{"id", 8}, {"error", "janela não autorizada a abrir o Tavra Bot Desktop"}}));
    // An unknown name still gets an answer with its id, so a caller is not left waiting.
    EXPECT_EQ(runner.call(9, "no_such_command"), (json{{"id", 9}, {"error", "comando desconhecido: no_such_command"}}));
}

TEST(CommandRunner, ACallbackLinkCompletesTheLogin) {
    tavra::simulator::ServiceSimulator simulator;
    Runner runner(simulator.port());
    ASSERT_EQ(runner.call(1, "begin_quorvane_login")["ok"]["connection"], "authorizing");
    ASSERT_TRUE(simulator.approve_latest());
    const auto link = simulator.callback_link_for_latest();
    ASSERT_TRUE(link);
    runner.effects.clear();
    // A link line has no id and so gets no answer; the test has to read the effects directly with
    // next().
    runner.send({{"deep_link", {*link}}});

    // The task's effects, then the status it left.
    std::vector<json> seen;
    // The notification line ends the loop and is not kept in `seen`. Anything written after it is
    // gathered by the next call() as an effect.
    for (json line = runner.next(); !line.is_null() && !line.contains("notification"); line = runner.next()) {
        seen.push_back(line);
    }
    EXPECT_EQ(seen, (std::vector<json>{{{"window", {{"label", "main"}, {"request", "unminimize"}}}},
                                       {{"window", {{"label", "main"}, {"request", "show"}}}},
                                       {{"window", {{"label", "main"}, {"request", "focus"}}}}}));
    // Asked only once the notification was seen, so that the completion has had its outcome before
    // the status is read.
    EXPECT_EQ(runner.call(2, "quorvane_connection_status")["ok"]["connection"], "connected");
    EXPECT_EQ(simulator.requests(tavra::simulator::kCompletePath).size(), 1U);
}

// The account's activity through the program's dispatcher: the recent work and its archiving, the
// inbox, and a notice poll whose notifications come before its answer.
TEST(CommandRunner, ReadsTheAccountsActivityAndShowsNewNotices) {
    namespace sim = tavra::simulator;
    sim::ServiceSimulator simulator;
    Runner runner(simulator.port());
    ASSERT_EQ(runner.call(1, "begin_quorvane_login")["ok"]["connection"], "authorizing");
    ASSERT_TRUE(simulator.approve_latest());
    ASSERT_EQ(runner.call(2, "complete_quorvane_browser_approval")["ok"]["connection"], "connected");
    // The ampersand and the apostrophes are there for the markup check further down.
    simulator.raise_notice("Tom & Jerry, 'já'");
    const auto notices = simulator.notices();
    ASSERT_EQ(notices.size(), 3U);
    // Leaves the login's own requests out of the path comparison at the end.
    const std::size_t before = simulator.http().requests().size();

    const json recent = runner.call(3, "read_quorvane_continuity");
    ASSERT_TRUE(recent.contains("ok")) << recent.dump();
    ASSERT_EQ(recent["ok"].size(), 2U);
    const json archived = runner.call(4, "archive_quorvane_continuity", {{"handoffId", recent["ok"][0]["handoffId"]}});
    EXPECT_EQ(archived, (json{{"id", 4}, {"ok", {{"status", "archived"}}}}));
    const json inbox = runner.call(5, "read_quorvane_inbox");
    ASSERT_TRUE(inbox.contains("ok")) << inbox.dump();
    // Key order is kept by the parser, so begin() is the first field the runner wrote.
    EXPECT_EQ(inbox["ok"].begin().key(), "pendingQuestions");

    runner.effects.clear();
    const json polled = runner.call(6, "poll_quorvane_proactive_events");
    ASSERT_TRUE(polled.contains("ok")) << polled.dump();
    ASSERT_EQ(polled["ok"].size(), 3U);
    // Each notice shown writes two lines: the plain notification, then the same text as markup.
    const auto shown = [](std::string_view body, std::string_view markup) {
        return std::vector<json>{{{"notification", {{"title", "Tavra Bot"}, {"body", body}}}},
                                 {{"notification_markup", {{"summary", "Tavra Bot"}, {"body", markup}}}}};
    };
    // The first notice shows its own title, the second a general sentence, and the third the title
    // raised above.
    std::vector<json> expected = shown(notices[0].title, notices[0].title);
    for (const json& line :
         shown("Você recebeu uma nova atualização no Tavra Bot.", "Você recebeu uma nova atualização no Tavra Bot.")) {
        expected.push_back(line);
    }
    // Only the ampersand is escaped in the markup; the apostrophes stay as they are.
    for (const json& line : shown("Tom & Jerry, 'já'", "Tom &amp; Jerry, 'já'")) {
        expected.push_back(line);
    }
    EXPECT_EQ(runner.effects, expected);

    const json action =
        runner.call(7, "apply_quorvane_proactive_action",
                    {{"eventId", notices[0].eventId}, {"actionId", notices[0].actionIds[1]}, {"action", "dismiss"}});
    EXPECT_EQ(action, (json{{"id", 7}, {"ok", true}}));
    // Three notices less the one just dismissed leave two.
    EXPECT_EQ(runner.call(8, "poll_quorvane_proactive_events")["ok"].size(), 2U);

    std::vector<std::string> paths;
    const auto received = simulator.http().requests();
    for (std::size_t i = before; i < received.size(); ++i) paths.push_back(received[i].target);
    const std::string r(sim::kRefreshPath);
    const std::string a(sim::kAckPath);
    // Every command refreshes before its own request. The first poll claims, acknowledges its
    // three notices one by one, then refreshes again and reads the inbox. The second poll has no
    // acknowledgements, as the notices were already shown.
    EXPECT_EQ(paths,
              (std::vector<std::string>{r, std::string(sim::kTimelinePath), r, std::string(sim::kArchivePath), r,
                                        std::string(sim::kActivityInboxPath), r, std::string(sim::kClaimPath), a, a, a,
                                        r, std::string(sim::kNoticeInboxPath), r, std::string(sim::kNoticeActionPath),
                                        r, std::string(sim::kClaimPath), r, std::string(sim::kNoticeInboxPath)}));
}

// The device pairing road as the page walks it: the code on screen is approved at the service, the
// pairing redeemed, its scopes learnt, and the pairing forgotten.
TEST(CommandRunner, PairsByConfirmationCode) {
    tavra::simulator::ServiceSimulator simulator;
    Runner runner(simulator.port());
    // Expected twice: before any pairing, and again after it is forgotten.
    const json not_connected = ok(R"({"transport":"persistentReady","pairing":"notConnected","confirmationCode":null,)"
                                  R"("expiresAt":null,"browser":"notOpened","scopes":[]})");

    EXPECT_EQ(runner.call(1, "pairing_transport_status"), (json{{"id", 1}, {"ok", not_connected}}));
    const json started = runner.call(2, "begin_canary_pairing");
    ASSERT_TRUE(started.contains("ok")) << started.dump();
    EXPECT_EQ(started["ok"]["pairing"], "awaitingApproval");
    const std::string code = started["ok"]["confirmationCode"];
    EXPECT_EQ(code, simulator.latest_pairing_code());

    EXPECT_EQ(runner.call(3, "open_canary_approval")["ok"]["browser"], "opened");
    // Beginning the pairing opened no browser; only the separate approval command does.
    ASSERT_EQ(runner.effects.size(), 1U);
    EXPECT_EQ(runner.effects[0], (json{{"browser", "https://canary.quorvane.com/parear-dispositivo?request=" +
                                                       simulator.latest_pairing_request_id()}}));

    ASSERT_TRUE(simulator.approve_pairing(code));
    // Granted before the redemption, whose answer must already list these scopes.
    simulator.grant_pairing_scopes({"desktop:chat:write", "desktop:bootstrap"});
    EXPECT_EQ(
        runner.call(4, "redeem_canary_pairing"),
        (json{{"id", 4},
              {"ok",
               ok(R"({"transport":"persistentReady","pairing":"paired","confirmationCode":null,)"
                  R"("expiresAt":null,"browser":"opened","scopes":["desktop:chat:write","desktop:bootstrap"]})")}}));
    // The new grant replaces the old one: the refreshed list holds this single scope, not all
    // three. The braces in the expected value make a one-element array.
    simulator.grant_pairing_scopes({"desktop:chat:read"});
    EXPECT_EQ(runner.call(5, "refresh_connection_capabilities")["ok"]["scopes"], (json{"desktop:chat:read"}));
    // The one request comes from the refresh command; the redemption made none.
    EXPECT_EQ(simulator.requests(tavra::simulator::kPairingRefreshPath).size(), 1U);

    EXPECT_EQ(runner.call(6, "forget_local_pairing"), (json{{"id", 6}, {"ok", not_connected}}));
    // With the pairing forgotten there is nothing to refresh, and the answer is an error rather
    // than a status.
    EXPECT_EQ(runner.call(7, "refresh_connection_capabilities"),
              (json{{"id", 7}, {"error", "não foi possível atualizar sua conexão agora"}}));
}

// The device pairing connection's conversation through the dispatcher: a text message, a message
// with a file, and the unified history, each answered once; then the upload's own refusal.
TEST(CommandRunner, ChatsAndReadsTheUnifiedHistoryOnThePairing) {
    namespace sim = tavra::simulator;
    sim::ServiceSimulator simulator;
    Runner runner(simulator.port());
    const json started = runner.call(1, "begin_canary_pairing");
    ASSERT_TRUE(started.contains("ok")) << started.dump();
    ASSERT_TRUE(simulator.approve_pairing(started["ok"]["confirmationCode"].get<std::string>()));
    ASSERT_EQ(runner.call(2, "redeem_canary_pairing")["ok"]["pairing"], "paired");

    // The reply quotes the text without its outer spaces.
    EXPECT_EQ(runner.call(3, "send_text_message", {{"content", " oi "}}),
              (json{{"id", 3}, {"ok", {{"content", "Recebi: oi"}}}}));
    const json file{{"name", "nota.txt"}, {"mimeType", "text/plain"}, {"bytes", {111, 105}}};
    EXPECT_EQ(runner.call(4, "send_message_with_media", {{"content", "veja"}, {"attachments", {file}}}),
              (json{{"id", 4}, {"ok", {{"content", "Recebi: veja\nAnexos: nota.txt"}}}}));
    const json history = runner.call(5, "read_unified_history");
    ASSERT_TRUE(history.contains("ok")) << history.dump();
    EXPECT_EQ(history["ok"]["protocol"], "vorn-desktop-v1");
    EXPECT_EQ(history["ok"]["continuity"]["entries"].size(), 2U);

    // From here uploads fail while the pairing itself stays valid, so the error below concerns the
    // file alone.
    simulator.use_scenario(*sim::scenario_named("pairing-upload-unavailable"));
    EXPECT_EQ(runner.call(6, "send_message_with_media", {{"content", "veja"}, {"attachments", {file}}}),
              (json{{"id", 6},
                    {"error",
                     "O envio de arquivos e áudio está temporariamente indisponível. Seu rascunho foi "
                     "preservado nesta janela."}}));
    // Two chat requests for three messages: the one whose upload was refused never reached the
    // chat.
    EXPECT_EQ(simulator.requests(sim::kPairingChatPath).size(), 2U);
    // The successful upload and the refused one, which was not tried again.
    EXPECT_EQ(simulator.requests(sim::kPairingUploadPath).size(), 2U);
    // As many refreshes as commands sent after the redemption: two messages, the history and the
    // refused message.
    EXPECT_EQ(simulator.requests(sim::kPairingRefreshPath).size(), 4U);
    EXPECT_TRUE(runner.effects.empty());
}

}  // namespace
