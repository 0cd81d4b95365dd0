/*
 * Drives the desktop's command dispatch from the page's side and compares each answer with its
 * exact JSON or Portuguese failure text. A test calls a command by name, window label and JSON
 * arguments; the fixture wraps a promise in the page reply, so the test can see both whether the
 * name was taken and when the answer arrives. The checks cover the command table, the refusal
 * order (arguments, then window, then state), the avatar events and the status snapshots. The
 * later tests swap in credential stores that block on demand, to prove what waits behind a
 * disconnect and what must not. Those stores have to be released before the application is torn
 * down.
 */
#include "desktop/command_dispatch.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "../quorvane_client/break_lock.hpp"
#include "commands/browser_opener_recorder.hpp"
#include "commands/desktop_notifier_recorder.hpp"
#include "commands/quorvane_chat_commands.hpp"
#include "commands/quorvane_connection_commands.hpp"
#include "desktop/command_table.hpp"
#include "desktop/exit_rule.hpp"
#include "desktop/start_up.hpp"
#include "desktop_fixture.hpp"
#include "secure_vault/credential_store_memory.hpp"
#include "secure_vault/held_credential_store.hpp"
#include "shell/shell_error_texts.hpp"

namespace tavra::desktop {

using vault::testing::HeldCredentialStore;
namespace {

using shell::PageAnswer;
using namespace std::chrono_literals;

// The full set of 26 names, which the table tests walk. A new command has to be added here, and to
// the tables below if it is not a plain task, because the count of tasks is checked as well.
constexpr std::string_view kAllCommands[] = {
    "send_text_message",
    "secure_vault_status",
    "read_quorvane_inbox",
    "notify_avatar_notice",
    "begin_canary_pairing",
    "open_canary_approval",
    "forget_local_pairing",
    "read_unified_history",
    "begin_quorvane_login",
    "open_main_from_avatar",
    "redeem_canary_pairing",
    "send_quorvane_message",
    "read_quorvane_history",
    "set_avatar_visual_state",
    "send_message_with_media",
    "pairing_transport_status",
    "read_quorvane_continuity",
    "quorvane_connection_status",
    "forget_quorvane_connection",
    "refresh_quorvane_connection",
    "archive_quorvane_continuity",
    "poll_quorvane_proactive_events",
    "refresh_connection_capabilities",
    "apply_quorvane_proactive_action",
    "send_quorvane_message_with_media",
    "complete_quorvane_browser_approval",
};

// Builds the answer of a command that succeeded. The string is JSON text compared byte for byte,
// so key order and explicit nulls matter, and a command with nothing to say answers the JSON word
// null.
PageAnswer value(std::string json) { return PageAnswer{true, std::move(json)}; }
// Builds the answer of a command that failed. The string is the plain sentence for the page, not
// JSON, so it carries no quotes.
PageAnswer text(std::string_view failure) { return PageAnswer{false, std::string(failure)}; }

// A whole application with recorders in place of the browser and the notifier. The journal is
// declared before the app, so it is built first for the recorders and destroyed after the app that
// owns them.
struct DispatchFixture : DesktopFixture {
    commands::EffectJournal journal;
    DesktopApp app;

    explicit DispatchFixture(core::TaskPoolSettings pool = {}) : app(pool) {
        app.credential_store = std::make_unique<vault::MemoryCredentialStore>();
        app.browser = std::make_unique<commands::BrowserOpenerRecorder>(journal);
        app.notifier = std::make_unique<commands::DesktopNotifierRecorder>(journal);
    }

    struct Pending {
        // What dispatch_command returned: whether it took the name as one of its own. It says
        // nothing about success, since a refused command was still handled.
        bool handled = false;
        std::future<PageAnswer> answer;
    };

    // Dispatches one command without waiting. The promise is shared because the reply callback can
    // outlive this call when the command runs on a worker. A promise takes one value, so a second
    // answer to the same call would throw instead of passing unseen.
    Pending call(std::string_view name, std::string_view window, std::string_view args = "{}") {
        auto promise = std::make_shared<std::promise<PageAnswer>>();
        Pending pending;
        pending.answer = promise->get_future();
        shell::PageReply reply([promise](PageAnswer answer) { promise->set_value(std::move(answer)); });
        // The arguments go in as text and are turned into JsonArguments without a check here,
        // which lets tests pass broken JSON such as "[1,2" and see what the command makes of it.
        pending.handled = dispatch_command(
            app, shell,
            shell::PageCommandCall{std::string(name), core::JsonArguments::from_text(std::string(args)),
                                   std::string(window), reply});
        return pending;
    }

    PageAnswer answer(std::string_view name, std::string_view window, std::string_view args = "{}") {
        Pending pending = call(name, window, args);
        EXPECT_TRUE(pending.handled) << name;
        // The wait is bounded so that a command which loses its reply fails the comparison with
        // "no answer" instead of hanging the whole run.
        if (pending.answer.wait_for(10s) != std::future_status::ready) return text("no answer");
        return pending.answer.get();
    }

    // A device pairing that holds, as a completed redeem leaves it.
    void set_paired() {
        // Written straight into the snapshot, without a redeem or a stored token. The two empty
        // optionals are the confirmation code and the expiry, which come out as null in the status
        // JSON, and the one scope lets a test tell this state from a forgotten pairing, whose
        // scope list is empty.
        pairing::set_pairing_snapshot(app.pairing, {pairing::TransportWord::PersistentReady,
                                                    pairing::PairingWord::Paired,
                                                    std::nullopt,
                                                    std::nullopt,
                                                    pairing::BrowserWord::Opened,
                                                    {"desktop:chat:read"}});
    }
};

// Lookup has to be exact in length, case and bytes. Comparing the entry's own name as well catches
// a lookup that finds some entry, but the wrong one.
TEST(CommandTable, FindsEveryNameAndNothingElse) {
    for (std::string_view name : kAllCommands) {
        const CommandEntry* entry = find_command(name);
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_EQ(entry->name, name);
    }
    // Near misses, each wrong in one way: empty, other case, an extra or a lost character, or a
    // changed letter in a name of the right length. The one with a NUL is given its length of 20
    // explicitly, because building the view from the literal alone would stop at the NUL and yield
    // the valid 19-byte name.
    const std::string_view misses[] = {
        "",
        "Send_text_message",
        "send_text_message ",
        "send_text_messages",
        "send_text_messag",   // 16 bytes
        "send_text_massage",  // 17 bytes, another word
        "complete_quorvane_browser_approvaL",
        "complete_quorvane_browser_approvals",  // 35 bytes
        "secure_vault_statu",                   // 18 bytes: a length no command has
        "SECURE_VAULT_STATUS",
        " secure_vault_status",
        std::string_view("secure_vault_status\0", 20),
        "read_quorvane_history\n",
    };
    for (std::string_view name : misses) EXPECT_EQ(find_command(name), nullptr) << name;
}

TEST(CommandTable, RunsEachCommandAsTheTablesSay) {
    using enum CommandRun;
    // The commands that do not run as a plain task. A name absent from this list is expected to be
    // a Task, so a command moved off the workers has to be entered here.
    const std::pair<std::string_view, CommandRun> runs[] = {
        {"secure_vault_status", InlineAnswer},
        {"pairing_transport_status", InlineAnswer},
        {"quorvane_connection_status", InlineAnswer},
        {"notify_avatar_notice", InlineAnswer},
        {"set_avatar_visual_state", InlineAnswer},
        {"open_main_from_avatar", InlineAnswer},
        {"open_canary_approval", InCall},
        {"forget_local_pairing", InCredentialLane},
        {"forget_quorvane_connection", InCredentialLane},
    };
    // What the two disconnects change.
    const std::string_view after_credential_work[] = {"open_canary_approval", "pairing_transport_status",
                                                      "quorvane_connection_status"};
    std::size_t tasks = 0;
    for (std::string_view name : kAllCommands) {
        const CommandEntry* entry = find_command(name);
        const auto special = std::find_if(std::begin(runs), std::end(runs), [&](auto& r) { return r.first == name; });
        EXPECT_EQ(entry->run, special == std::end(runs) ? Task : special->second) << name;
        // Checked in both directions: a listed command must carry the mark and an unlisted one
        // must not. The marked ones report state that a disconnect may be about to change.
        EXPECT_EQ(entry->after_credential_work,
                  std::ranges::find(after_credential_work, name) != std::end(after_credential_work))
            << name;
        // The comparison adds 1 for a task and 0 otherwise. With 26 names and 9 exceptions the sum
        // is 26 - 9 = 17, which also catches a misspelt exception, since that command would be
        // expected to be a task.
        tasks += entry->run == Task;
    }
    EXPECT_EQ(tasks, 17U);
}

TEST(DispatchCommand, LeavesAForeignNameToTheShellUnanswered) {
    DispatchFixture f;
    auto pending = f.call("Secure_vault_status", "main");
    // The differing capital is enough to make the name foreign. Nothing in the test answers the
    // reply, yet the page still gets the shell's own text for an unanswered call, so its request
    // does not stay open.
    EXPECT_FALSE(pending.handled);
    ASSERT_EQ(pending.answer.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(pending.answer.get(), text(shell::kUnansweredCallText));
}

TEST(DispatchCommand, InlineAndInCallCommandsHaveAnsweredWhenItReturns) {
    DispatchFixture f;
    // The last two are marked to come after credential work. With no disconnect under way there is
    // nothing to wait for, so they too must have answered by the time the call returns.
    for (std::string_view name : {"secure_vault_status", "quorvane_connection_status", "open_canary_approval"}) {
        auto pending = f.call(name, "main");
        EXPECT_TRUE(pending.handled);
        // A zero wait only looks at the future. Any longer wait would also let an answer from a
        // worker pass.
        EXPECT_EQ(pending.answer.wait_for(0s), std::future_status::ready) << name;
    }
}

// Every command refuses the window it does not serve, after its arguments were taken whole.
TEST(DispatchCommand, EachCommandRefusesTheOtherWindowWithItsOwnText) {
    struct Case {
        std::string_view name;
        std::string_view args;
        std::string_view refusal;
    };
    // Some commands answer with the missing connection rather than an unauthorized window, because
    // that is the first check these calls fail in an unconnected app. The arguments are well
    // formed but not always meaningful: "dançando" is text yet no visual state, and the window
    // refusal still comes before the complaint about the state.
    const Case cases[] = {
        {"send_text_message", R"({"content":"oi"})", "janela não autorizada a enviar mensagem"},
        {"secure_vault_status", "{}", "janela não autorizada a consultar o cofre"},
        {"read_quorvane_inbox", "{}", "conecte sua conta Tavra Bot antes de consultar seus avisos"},
        {"notify_avatar_notice", "{}", "janela não autorizada a sinalizar o avatar"},
        {"begin_canary_pairing", "{}", "janela não autorizada a iniciar o vínculo"},
        {"open_canary_approval", "{}", "janela não autorizada a abrir a aprovação"},
        {"forget_local_pairing", "{}", "janela não autorizada a esquecer o vínculo"},
        {"read_unified_history", "{}", "janela não autorizada a consultar o histórico unificado"},
        {"begin_quorvane_login", "{}", "janela não autorizada a iniciar a conexão"},
        {"redeem_canary_pairing", "{}", "janela não autorizada a concluir o vínculo"},
        {"send_quorvane_message", R"({"content":"oi"})", "janela não autorizada a enviar mensagem"},
        {"read_quorvane_history", "{}", "janela não autorizada a ler o histórico"},
        {"set_avatar_visual_state", R"({"state":"dançando"})", "janela não autorizada a alterar o avatar"},
        {"send_message_with_media", R"({"content":"oi","attachments":[]})", "janela não autorizada a enviar mídia"},
        {"pairing_transport_status", "{}", "janela não autorizada a consultar o vínculo"},
        {"read_quorvane_continuity", "{}", "conecte sua conta Tavra Bot antes de consultar trabalhos recentes"},
        {"quorvane_connection_status", "{}", "janela não autorizada a consultar a conexão"},
        {"forget_quorvane_connection", "{}", "janela não autorizada a remover a conexão"},
        {"refresh_quorvane_connection", "{}", "janela não autorizada a atualizar a conexão"},
        {"archive_quorvane_continuity", R"({"handoffId":-4})",
         "conecte sua conta Tavra Bot antes de encerrar um trabalho"},
        {"poll_quorvane_proactive_events", "{}", "conecte sua conta Tavra Bot antes de consultar avisos"},
        {"refresh_connection_capabilities", "{}", "janela não autorizada a atualizar capacidades"},
        {"apply_quorvane_proactive_action", R"({"eventId":"e","actionId":"a","action":"snooze"})",
         "conecte sua conta Tavra Bot antes de atualizar avisos"},
        {"send_quorvane_message_with_media", R"({"content":"oi","attachments":[]})",
         "janela não autorizada a enviar mídia"},
        {"complete_quorvane_browser_approval", "{}", "janela não autorizada a concluir a conexão"},
    };
    DispatchFixture f;
    // Both windows exist, so a refusal cannot be mistaken for the outcome of a missing window.
    f.add_main();
    f.shell.add_window(f.shell.definitions[1]);
    for (const Case& c : cases) {
        // Window labels are compared exactly: another case, a trailing space or an empty label
        // counts as a foreign window, just as the avatar does.
        for (std::string_view window : {"avatar", "Main", "main ", ""}) {
            EXPECT_EQ(f.answer(c.name, window, c.args), text(c.refusal)) << c.name << " from '" << window << "'";
        }
    }
    // The one command that serves the avatar is tested apart, since here main is the window to
    // refuse.
    for (std::string_view window : {"main", "Avatar", "avatar "}) {
        EXPECT_EQ(f.answer("open_main_from_avatar", window), text("janela não autorizada a abrir o Tavra Bot Desktop"));
    }
    // A refusal must come before any effect: no event to a window, no browser or notice in the
    // journal, and the main window still hidden after the attempts to open it.
    EXPECT_TRUE(f.shell.emitted.empty());
    EXPECT_TRUE(f.journal.entries().empty());
    EXPECT_EQ(f.shell.windows.at("main").visible, false);
}

// A missing or malformed argument is refused before the window is looked at, with a text that names
// the command, the key and why; the arguments are taken in the command's order, the first that
// cannot be taken deciding the text.
TEST(DispatchCommand, RefusesArgumentsOfTheWrongKindBeforeTheWindowCheck) {
    struct Case {
        std::string_view name;
        std::string_view args;
        std::string reason;
    };
    // The limits of a signed 64-bit integer. 9223372036854775808 is one above the upper limit and
    // -9223372036854775809 one below the lower, so both get this text, as does a number far too
    // long for 64 bits.
    const std::string int64_range = "número fora do intervalo de -9223372036854775808 a 9223372036854775807";
    const std::string media = R"(chave "attachments": )";
    // The reason is chosen by the order in which a command takes its keys, not by their order in
    // the JSON. With {"continuityHandoffId":"12"} both content is missing and the id has the wrong
    // type, and the text names content. Integers are strict: 12.0 and 1e2 are refused although
    // their values are whole. A repeated key is refused instead of letting one of the two win.
    const Case refused[] = {
        {"set_avatar_visual_state", "{}", R"(chave "state" ausente)"},
        {"set_avatar_visual_state", R"({"state":null})", R"(chave "state": tipo JSON errado, esperado texto)"},
        {"set_avatar_visual_state", R"({"state":1})", R"(chave "state": tipo JSON errado, esperado texto)"},
        {"set_avatar_visual_state", R"({"state":"ready","state":"error"})", R"(chave "state" repetida)"},
        {"set_avatar_visual_state", "[1,2", R"(chave "state" ausente: os argumentos são dados brutos, sem chaves)"},
        {"set_avatar_visual_state", R"("ready")",
         R"(chave "state" ausente: os argumentos são dados brutos, sem chaves)"},
        {"send_text_message", R"({"content":["oi"]})", R"(chave "content": tipo JSON errado, esperado texto)"},
        {"send_message_with_media", R"({"content":"oi"})", R"(chave "attachments" ausente)"},
        {"send_message_with_media", R"({"content":"oi","attachments":[{"name":"a"}]})",
         R"(chave "attachments": chave `mimeType` ausente em struct VornDesktopMediaInput)"},
        {"send_quorvane_message", R"({"continuityHandoffId":"12"})", R"(chave "content" ausente)"},
        {"send_quorvane_message", R"({"content":"oi","continuityHandoffId":"12"})",
         R"(chave "continuityHandoffId": tipo JSON errado, esperado número inteiro)"},
        {"send_quorvane_message", R"({"content":"oi","continuityHandoffId":12.0})",
         R"(chave "continuityHandoffId": tipo JSON errado, esperado número inteiro)"},
        {"send_quorvane_message", R"({"content":"oi","startNewTask":"true"})",
         R"(chave "startNewTask": tipo JSON errado, esperado booleano)"},
        {"archive_quorvane_continuity", "{}", R"(chave "handoffId" ausente)"},
        {"archive_quorvane_continuity", R"({"handoffId":12.0})",
         R"(chave "handoffId": tipo JSON errado, esperado número inteiro)"},
        {"archive_quorvane_continuity", R"({"handoffId":1e2})",
         R"(chave "handoffId": tipo JSON errado, esperado número inteiro)"},
        {"archive_quorvane_continuity", R"({"handoffId":9223372036854775808})", R"(chave "handoffId": )" + int64_range},
        {"archive_quorvane_continuity", R"({"handoffId":-9223372036854775809})",
         R"(chave "handoffId": )" + int64_range},
        {"archive_quorvane_continuity", R"({"handoffId":99999999999999999999999})",
         R"(chave "handoffId": )" + int64_range},
        {"archive_quorvane_continuity", R"({"handoffId":null})",
         R"(chave "handoffId": tipo JSON errado, esperado número inteiro)"},
        {"apply_quorvane_proactive_action", R"({"eventId":"e","actionId":"a"})", R"(chave "action" ausente)"},
        {"apply_quorvane_proactive_action", R"({"eventId":"e","actionId":1,"action":"snooze"})",
         R"(chave "actionId": tipo JSON errado, esperado texto)"},
        {"send_quorvane_message_with_media", R"({"content":"oi"})", R"(chave "attachments" ausente)"},
        {"send_quorvane_message_with_media", "[]",
         R"(chave "content" ausente: os argumentos são dados brutos, sem chaves)"},
        // The reading errors of an attachment are the ones that reach the page.
        {"send_quorvane_message_with_media", R"({"content":"oi","attachments":{}})",
         media + "tipo JSON errado, esperado lista"},
        {"send_quorvane_message_with_media", R"({"content":"oi","attachments":["a.txt"]})",
         media + "tipo JSON errado, esperado struct VornDesktopMediaInput"},
        {"send_quorvane_message_with_media", R"({"content":"oi","attachments":[["a.txt","text/plain"]]})",
         media + "tamanho 2 inválido, esperado struct VornDesktopMediaInput with 3 elements"},
        {"send_quorvane_message_with_media", R"({"content":"oi","attachments":[["a.txt","text/plain",[104],1]]})",
         media + "tamanho 4 inválido, esperado struct VornDesktopMediaInput with 3 elements"},
        {"send_quorvane_message_with_media",
         R"({"content":"oi","attachments":[{"name":"a","mimeType":"b","bytes":[],"size":0}]})",
         media + "chave desconhecida em struct VornDesktopMediaInput, esperada uma de `name`, `mimeType`, `bytes`"},
        {"send_quorvane_message_with_media",
         R"({"content":"oi","attachments":[{"name":"a","name":"a","mimeType":"b","bytes":[]}]})",
         media + "chave `name` repetida em struct VornDesktopMediaInput"},
        {"send_quorvane_message_with_media",
         R"({"content":"oi","attachments":[{"name":"a","mimeType":"b","bytes":[1,2,-1]}]})",
         media + "em struct VornDesktopMediaInput, chave `bytes`: número fora do intervalo de 0 a 255"},
        {"send_quorvane_message_with_media",
         R"({"content":"oi","attachments":[{"name":"a","mimeType":"b","bytes":[1.0]}]})",
         media + "em struct VornDesktopMediaInput, chave `bytes`: tipo JSON errado, esperado número inteiro"},
        {"send_quorvane_message_with_media", R"({"content":"oi","attachments":[["a","b",[1,"2"]]]})",
         media + "em struct VornDesktopMediaInput, chave `bytes`: tipo JSON errado, esperado número inteiro"},
    };
    // Nothing is connected or paired here, and the app has no windows added by the test, so the
    // argument text has to come before those checks as well.
    DispatchFixture f;
    for (const Case& c : refused) {
        // The main window is allowed and the avatar is not for these commands, yet both must get
        // the same text. That equality is what shows the arguments are read before the window is
        // judged.
        for (std::string_view window : {"main", "avatar"}) {
            EXPECT_EQ(f.answer(c.name, window, c.args),
                      text("argumentos inválidos para " + std::string(c.name) + ": " + c.reason))
                << c.name << " " << c.args << " from " << window;
        }
    }
}

TEST(DispatchCommand, TakesWellFormedArgumentsAndIgnoresForeignKeys) {
    DispatchFixture f;
    const std::pair<std::string_view, std::string_view> accepted[] = {
        {"archive_quorvane_continuity", R"({"handoffId":-4})"},
        {"archive_quorvane_continuity", R"({"handoffId":9223372036854775807,"other":[1,{}]})"},
        {"archive_quorvane_continuity", R"({"handoffId":-9223372036854775808})"},
        {"read_unified_history", "[1,2"},
        {"read_unified_history", R"({"anything":12.0})"},
    };
    for (const auto& [name, args] : accepted) {
        EXPECT_NE(f.answer(name, "avatar", args), text("argumentos inválidos para " + std::string(name))) << args;
    }
    // Both optional arguments absent or null: the command goes on to its connection check.
    for (std::string_view args :
         {R"({"content":"oi"})", R"({"content":"oi","continuityHandoffId":null,"startNewTask":null})",
          R"({"content":"oi","continuityHandoffId":12})"}) {
        // Reaching the connection text proves the arguments were accepted, as an argument error
        // would have been answered first. Null counts as absent for the two optional keys, while
        // content has to be there.
        EXPECT_EQ(f.answer("send_quorvane_message", "main", args),
                  text("conecte sua conta Tavra Bot antes de enviar uma mensagem"))
            << args;
    }
}

// Without a stored pairing token the unified history fails its refresh before any request.
TEST(DispatchCommand, UnifiedHistoryWithoutAPairingAnswersItsFailureText) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"read_unified_history", "não foi possível atualizar o histórico unificado agora"},
    };
    DispatchFixture f;
    for (const auto& [name, failure] : cases) EXPECT_EQ(f.answer(name, "main"), text(failure)) << name;
}

// Without a pending attempt or a pairing, the pairing commands answer without reaching the service.
TEST(DispatchCommand, PairingCommandsReachTheirOwnCode) {
    DispatchFixture f;
    const std::string not_connected =
        R"({"transport":"persistentReady","pairing":"notConnected","confirmationCode":null,"expiresAt":null,)"
        R"("browser":"notOpened","scopes":[]})";
    // The commands fail for want of something to act on, each with its own text, which shows that
    // the name led to the right handler.
    EXPECT_EQ(f.answer("open_canary_approval", "main"), text("não foi possível abrir a aprovação no navegador"));
    EXPECT_EQ(f.answer("redeem_canary_pairing", "main"),
              text("a aprovação ainda não foi concluída ou o pedido expirou"));
    EXPECT_EQ(f.answer("refresh_connection_capabilities", "main"),
              text("não foi possível atualizar sua conexão agora"));
    // Forgetting with nothing stored is a success that answers the empty status, so a disconnect
    // can be repeated without an error.
    EXPECT_EQ(f.answer("forget_local_pairing", "main"), value(not_connected));

    f.set_paired();
    // From a paired state the answer is the same as from an empty one: the opened browser word and
    // the scope are cleared along with the pairing itself.
    EXPECT_EQ(f.answer("forget_local_pairing", "main"), value(not_connected));
    // None of these calls may have opened a browser or shown a notice, not even the failed attempt
    // to open the approval.
    EXPECT_TRUE(f.journal.entries().empty());
}

TEST(StatusCommands, AnswerTheSnapshotsAsCompactJson) {
    DispatchFixture f;
    EXPECT_EQ(f.answer("secure_vault_status", "main"), value(R"({"status":"unavailable","pairing":"notConnected"})"));
    EXPECT_EQ(f.answer("pairing_transport_status", "main"),
              value(R"({"transport":"persistentReady","pairing":"notConnected","confirmationCode":null,)"
                    R"("expiresAt":null,"browser":"notOpened","scopes":[]})"));
    EXPECT_EQ(f.answer("quorvane_connection_status", "main"),
              value(R"({"connection":"notConnected","browser":"notOpened","scopes":[]})"));
    // Before this step the vault reports unavailable, and after it ready. The status is read from
    // the snapshot, so a start that leaves the step out would go on reporting an unavailable
    // vault.
    vault::init_secure_vault_status(f.app.vault);
    quorvane::set_connection_status(
        f.app.connection, {quorvane::ConnectionWord::Connected, quorvane::BrowserWord::Opened, {"desktop:bootstrap"}});
    EXPECT_EQ(f.answer("secure_vault_status", "main"), value(R"({"status":"ready","pairing":"notConnected"})"));
    EXPECT_EQ(f.answer("quorvane_connection_status", "main"),
              value(R"({"connection":"connected","browser":"opened","scopes":["desktop:bootstrap"]})"));
}

TEST(StatusCommands, ABrokenLockAnswersTheFallbackAsASuccess) {
    DispatchFixture f;
    // The vault is made ready first, so that the unavailable answered below has to come from the
    // broken lock and not from the state before initialization.
    vault::init_secure_vault_status(f.app.vault);
    break_lock(f.app.vault.status);
    break_lock(f.app.pairing.snapshot);
    break_lock(f.app.connection.status);
    // The fallbacks differ: the vault falls back to unavailable, while the pairing and the
    // connection fall back to failed with no scopes. They are still successful answers, so the
    // page draws a state rather than an error.
    EXPECT_EQ(f.answer("secure_vault_status", "main"), value(R"({"status":"unavailable","pairing":"notConnected"})"));
    EXPECT_EQ(f.answer("pairing_transport_status", "main"),
              value(R"({"transport":"persistentReady","pairing":"failed","confirmationCode":null,)"
                    R"("expiresAt":null,"browser":"notOpened","scopes":[]})"));
    EXPECT_EQ(f.answer("quorvane_connection_status", "main"),
              value(R"({"connection":"failed","browser":"notOpened","scopes":[]})"));
}

TEST(AvatarCommands, RelayTheVisualStateAndTheNoticeToTheAvatarOnly) {
    DispatchFixture f;
    f.add_main();
    f.shell.add_window(f.shell.definitions[1]);
    for (std::string_view state : {"ready", "thinking", "listening", "attention", "error"}) {
        // The raw string pieces join into an argument such as {"state":"ready"}.
        EXPECT_EQ(f.answer("set_avatar_visual_state", "main", R"({"state":")" + std::string(state) + R"("})"),
                  value("null"));
    }
    EXPECT_EQ(f.answer("notify_avatar_notice", "main"), value("null"));
    using Emitted = std::tuple<std::string, std::string, std::string>;
    // The comparison covers number, order, target and payload. Each accepted state gives one event
    // whose payload is the state as a JSON string with its quotes, and the notice carries null.
    // The main window exists too and must receive nothing.
    EXPECT_EQ(f.shell.emitted, (std::vector<Emitted>{
                                   {"avatar", "vorn-avatar-visual-state", R"("ready")"},
                                   {"avatar", "vorn-avatar-visual-state", R"("thinking")"},
                                   {"avatar", "vorn-avatar-visual-state", R"("listening")"},
                                   {"avatar", "vorn-avatar-visual-state", R"("attention")"},
                                   {"avatar", "vorn-avatar-visual-state", R"("error")"},
                                   {"avatar", "vorn-avatar-notice", "null"},
                               }));
}

TEST(AvatarCommands, RefuseAnyOtherVisualStateAndSendNothing) {
    DispatchFixture f;
    f.shell.add_window(f.shell.definitions[1]);
    // The accepted words are matched whole: another case, a trailing space, an empty string, an
    // unknown word and the shortened "read" all fail. These are still strings, so they pass the
    // argument reading and get the text about the state instead.
    for (std::string_view args : {R"({"state":"Ready"})", R"({"state":"ready "})", R"({"state":""})",
                                  R"({"state":"sleeping"})", R"({"state":"read"})"}) {
        EXPECT_EQ(f.answer("set_avatar_visual_state", "main", args), text("estado visual do avatar inválido")) << args;
    }
    EXPECT_TRUE(f.shell.emitted.empty());
}

TEST(AvatarCommands, AMissingAvatarIsNoFailureButABrokenHandOverIs) {
    DispatchFixture f;
    // With no avatar window there is no one to tell, which counts as done. The same two calls are
    // repeated below with the window present and the hand-over made to fail, and only then is the
    // page told that the avatar is unavailable.
    EXPECT_EQ(f.answer("notify_avatar_notice", "main"), value("null"));
    EXPECT_EQ(f.answer("set_avatar_visual_state", "main", R"({"state":"ready"})"), value("null"));
    f.shell.add_window(f.shell.definitions[1]);
    f.shell.failing.insert(shell::RecordingWindowShell::Operation::EmitTo);
    EXPECT_EQ(f.answer("notify_avatar_notice", "main"), text("avatar indisponível"));
    EXPECT_EQ(f.answer("set_avatar_visual_state", "main", R"({"state":"ready"})"), text("avatar indisponível"));
}

TEST(AvatarCommands, OpenMainFromAvatarBringsTheMainWindowForward) {
    DispatchFixture f;
    EXPECT_EQ(f.answer("open_main_from_avatar", "avatar"), value("null"));  // no main window yet
    auto& main = f.add_main();
    // Starts from the harder state, a hidden and minimized window. Showing it without restoring
    // it, or without giving it focus, would fail one of the checks below.
    main.minimized = true;
    EXPECT_EQ(f.answer("open_main_from_avatar", "avatar"), value("null"));
    EXPECT_TRUE(main.visible);
    EXPECT_FALSE(main.minimized);
    EXPECT_TRUE(main.focused);
}

// A keyring that stops answering, as a hung daemon does.
struct HeldStoreDispatch : DispatchFixture {
    // Borrowed from the app, which owns the store after the constructor. The pointer is taken
    // before the move, because the unique_ptr is empty afterwards.
    HeldCredentialStore* store;

    explicit HeldStoreDispatch(core::TaskPoolSettings pool = {}) : DispatchFixture(pool) {
        auto held = std::make_unique<HeldCredentialStore>();
        store = held.get();
        app.credential_store = std::move(held);
        add_main();
        shell.add_window(shell.definitions[1]);
    }
    // The tasks end before the store goes.
    ~HeldStoreDispatch() { store->release(); }
};

// Looks without waiting, so it can show that a call is still open at this moment. It takes nothing
// from the future, which can be read later.
bool answered(DispatchFixture::Pending& pending) { return pending.answer.wait_for(0s) == std::future_status::ready; }

// The disconnects wait for the store on a worker: the calling (event loop's) thread goes on, other
// commands answer at once, and what is asked after a disconnect (a status, a send) answers what
// the disconnect left.
TEST(CredentialLane, DisconnectsWaitForTheStoreOffTheCallersThreadAndLaterReadsSeeTheirOutcome) {
    HeldStoreDispatch f;
    quorvane::set_connection_status(
        f.app.connection, {quorvane::ConnectionWord::Connected, quorvane::BrowserWord::Opened, {"desktop:chat:write"}});
    f.set_paired();
    f.store->hold();
    // The calls are made from a second thread standing in for the event loop. If one of them
    // blocked in the store, the test's own thread would still be free to notice it and let the
    // store go.
    auto calling = std::async(std::launch::async, [&] {
        std::vector<DispatchFixture::Pending> calls;
        for (std::string_view name :
             {"forget_quorvane_connection", "quorvane_connection_status", "forget_local_pairing",
              "pairing_transport_status", "open_canary_approval", "secure_vault_status", "notify_avatar_notice"}) {
            calls.push_back(f.call(name, "main"));
        }
        calls.push_back(f.call("set_avatar_visual_state", "main", R"({"state":"thinking"})"));
        calls.push_back(f.call("send_quorvane_message", "main", R"({"content":"oi"})"));
        return calls;
    });
    const bool returned = calling.wait_for(10s) == std::future_status::ready;
    // Must come before the assertion. A future from std::async waits for its thread when
    // destroyed, and this one is destroyed before the fixture whose destructor releases the store,
    // so leaving early with the store held would hang.
    if (!returned) f.store->release();
    ASSERT_TRUE(returned) << "a disconnect waited for the store on the calling thread";
    auto calls = calling.get();
    // Waits until a removal has really reached the store. Without it the checks for open calls
    // could pass merely because the worker had not begun.
    ASSERT_TRUE(f.store->wait_for_waiting_call());

    // The indices follow the order of the calls above: 0 and 2 are the disconnects, 1, 3 and 4 the
    // commands marked to come after them, and 8 the send, which waits too although the command
    // table does not mark it. 5, 6 and 7 depend on neither disconnect and have to be ready while
    // the store is held.
    for (std::size_t i : {0, 1, 2, 3, 4, 8}) EXPECT_FALSE(answered(calls[i])) << i;
    EXPECT_EQ(calls[5].answer.get(), value(R"({"status":"unavailable","pairing":"notConnected"})"));
    EXPECT_EQ(calls[6].answer.get(), value("null"));
    EXPECT_EQ(calls[7].answer.get(), value("null"));
    // One notice and one visual state, both delivered while the store was still held.
    EXPECT_EQ(f.shell.emitted.size(), 2U);

    f.store->release();
    const std::string not_connected = R"({"connection":"notConnected","browser":"notOpened","scopes":[]})";
    const std::string not_paired =
        R"({"transport":"persistentReady","pairing":"notConnected","confirmationCode":null,"expiresAt":null,)"
        R"("browser":"notOpened","scopes":[]})";
    // A send after a disconnect finds no connection, whatever the store's speed.
    const std::pair<std::size_t, PageAnswer> expected[] = {
        {0, value(not_connected)},
        {1, value(not_connected)},
        {2, value(not_paired)},
        {3, value(not_paired)},
        {4, text("não foi possível abrir a aprovação no navegador")},
        {8, text("conecte sua conta Tavra Bot antes de enviar uma mensagem")},
    };
    // The status at index 1 was asked while the snapshot still said connected, but has to answer
    // notConnected. Answering from the moment of asking would show the page a connection it had
    // just asked to drop.
    for (const auto& [i, answer] : expected) {
        ASSERT_EQ(calls[i].answer.wait_for(10s), std::future_status::ready) << i;
        EXPECT_EQ(calls[i].answer.get(), answer) << i;
    }
}

// Commands asked behind a disconnect that waits for a hung keyring hold no worker while they wait:
// more of them than the pool has threads leave it free for other work, and once the keyring
// answers each one answers what the disconnect left.
TEST(CredentialLane, CommandsWaitingBehindAHungStoreHoldNoWorker) {
    constexpr std::size_t kThreads = 3;
    // A small pool makes the fault visible: were each waiting command to hold a thread, three of
    // them would be enough to stop all other work.
    HeldStoreDispatch f({.max_threads = kThreads});
    quorvane::set_connection_status(
        f.app.connection, {quorvane::ConnectionWord::Connected, quorvane::BrowserWord::Opened, {"desktop:chat:write"}});
    f.set_paired();
    f.store->hold();
    auto forget = f.call("forget_quorvane_connection", "main");
    ASSERT_TRUE(f.store->wait_for_waiting_call());

    const std::pair<std::string_view, std::string_view> asked[] = {
        {"quorvane_connection_status", "{}"},
        {"send_quorvane_message", R"({"content":"oi"})"},
        {"pairing_transport_status", "{}"},
        {"open_canary_approval", "{}"},
    };
    // Each call is kept with the index of its kind, which later picks both its name for the
    // messages and its expected answer.
    std::vector<std::pair<std::size_t, DispatchFixture::Pending>> waiting;
    // Makes 12 calls, three of each kind, against a limit of 3 threads, of which the blocked
    // disconnect already holds one.
    for (std::size_t i = 0; i < 4 * kThreads; ++i)
        waiting.emplace_back(i % 4, f.call(asked[i % 4].first, "main", asked[i % 4].second));

    // Kept past the test's end: a pool that never got to it still runs it when it ends.
    auto other_work = std::make_shared<std::promise<void>>();
    ASSERT_TRUE(f.app.tasks.submit([other_work] { other_work->set_value(); }));
    EXPECT_EQ(other_work->get_future().wait_for(10s), std::future_status::ready)
        << "the waiting commands held every worker";
    // The lane's own worker, and the one that ran the other work.
    EXPECT_LE(f.app.tasks.thread_count(), 2U);
    for (auto& [kind, pending] : waiting) EXPECT_FALSE(answered(pending)) << asked[kind].first;
    EXPECT_FALSE(answered(forget));

    f.store->release();
    const std::string not_connected = R"({"connection":"notConnected","browser":"notOpened","scopes":[]})";
    // Indexed by kind. Only the connection was forgotten, so the pairing is still reported as
    // paired with its scope: waiting behind a disconnect must not alter what that disconnect does
    // not touch.
    const PageAnswer expected[] = {
        value(not_connected),
        text("conecte sua conta Tavra Bot antes de enviar uma mensagem"),
        value(R"({"transport":"persistentReady","pairing":"paired","confirmationCode":null,"expiresAt":null,)"
              R"("browser":"opened","scopes":["desktop:chat:read"]})"),
        text("não foi possível abrir a aprovação no navegador"),
    };
    ASSERT_EQ(forget.answer.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(forget.answer.get(), value(not_connected));
    for (auto& [kind, pending] : waiting) {
        ASSERT_EQ(pending.answer.wait_for(10s), std::future_status::ready) << asked[kind].first;
        EXPECT_EQ(pending.answer.get(), expected[kind]) << asked[kind].first;
    }
}

// A keyring stopped for good: reads and writes wait for as long as it is held, and a removal waits
// until the test lets it give up, as the Secret Service's call does when it times out.
struct StoppedKeyring final : vault::CredentialStore {
    // The store behind the removals, set to fail deletes, so a released removal ends in a failure
    // rather than a success. It is declared before removals because members are built in that
    // order and removals is built from it.
    vault::MemoryCredentialStore refusing;
    HeldCredentialStore reads;
    HeldCredentialStore removals{refusing, vault::testing::HeldCalls::All};

    StoppedKeyring() { refusing.fail_deletes(true); }

    vault::StoreOutcome write(const vault::CredentialEntry& entry,
                              std::span<const std::uint8_t> secret) noexcept override {
        return reads.write(entry, secret);
    }
    vault::StoreOutcome read(std::string_view target_name, std::vector<std::uint8_t>& secret) noexcept override {
        return reads.read(target_name, secret);
    }
    vault::StoreOutcome remove(std::string_view target_name) noexcept override { return removals.remove(target_name); }
};

struct StoppedKeyringDispatch : DispatchFixture {
    StoppedKeyring* store;

    StoppedKeyringDispatch() {
        auto stopped = std::make_unique<StoppedKeyring>();
        store = stopped.get();
        app.credential_store = std::move(stopped);
        add_main();
        // Both gates are shut before any command is asked, so no read or removal can slip through
        // early. A test opens them one at a time.
        store->reads.hold();
        store->removals.hold();
    }
    // The tasks end before the store goes.
    ~StoppedKeyringDispatch() {
        store->removals.release();
        store->reads.release();
    }
};

// A disconnect that gives up on a stopped keyring lets go at once of every send asked behind it, and
// each send then waits in its token refresh for the keyring: the first reading it under the refresh
// lock, the others for the lock. However many they are, the status reads asked among them and work
// that needs neither (the update check) still find threads and answer.
TEST(CredentialLane, SendsStuckInTheirRefreshLeaveThreadsForWorkThatNeedsNeither) {
    // Far more sends than a pool should have threads, so that giving each stuck send a thread of
    // its own would not go unnoticed.
    constexpr std::size_t kSends = 200;
    StoppedKeyringDispatch f;
    const quorvane::ConnectionStatus connected{
        quorvane::ConnectionWord::Connected, quorvane::BrowserWord::Opened, {"desktop:chat:write"}};
    quorvane::set_connection_status(f.app.connection, connected);
    auto forget = f.call("forget_quorvane_connection", "main");
    // The removal has to be waiting before the sends are asked. Otherwise it is not certain that
    // they queue up behind a disconnect in progress.
    ASSERT_TRUE(f.store->removals.wait_for_waiting_call());
    // As the page asks them: each send with a status read beside it.
    std::vector<DispatchFixture::Pending> sends;
    std::vector<DispatchFixture::Pending> statuses;
    for (std::size_t i = 0; i < kSends; ++i) {
        sends.push_back(f.call("send_quorvane_message", "main", R"({"content":"oi"})"));
        statuses.push_back(f.call("quorvane_connection_status", "main"));
    }

    // The removal now fails, so the connection stays as it was. That is why the sends go on into
    // their token refresh instead of answering that there is no connection, and why the status
    // reads below expect the connected state.
    f.store->removals.release();
    ASSERT_EQ(forget.answer.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(forget.answer.get(), text(commands::kForgetConnectionFailure));
    // Confirms that a refresh is blocked in the store before the other work is tried. Reads are
    // still held at this point.
    ASSERT_TRUE(f.store->reads.wait_for_waiting_call());

    auto update_check = std::make_shared<std::promise<void>>();
    // Goes through the assembled application's own background hook rather than a pool picked by
    // the test, so it covers the route that work takes in the program.
    ASSERT_TRUE(assemble_application(f.app).run_in_background([update_check] { update_check->set_value(); }));
    // One budget for them all: each answers in a moment once it has a thread.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    EXPECT_EQ(update_check->get_future().wait_until(deadline), std::future_status::ready)
        << "the update check found no thread";
    std::size_t status_answers = 0;
    for (auto& status : statuses) {
        // A late status is skipped rather than ending the test, so the count below tells how many
        // got through.
        if (status.answer.wait_until(deadline) != std::future_status::ready) continue;
        ++status_answers;
        EXPECT_EQ(status.answer.get(), value(quorvane::write_connection_status(connected)));
    }
    EXPECT_EQ(status_answers, kSends) << "status reads answered of " << kSends;
    // Shows that the sends were still stuck while the other work answered, so the result does not
    // come from a keyring that happened to be free.
    EXPECT_EQ(std::ranges::count_if(sends, answered), 0);
    // The credential work has a pool of its own with its own limit, and 200 stuck sends must not
    // push it past that limit.
    EXPECT_LE(f.app.credential_tasks.thread_count(), kCredentialTaskPool.max_threads);

    f.store->reads.release();
    // With reads open again the sends finish, one after the other through the refresh lock. The
    // store holds no token, so they all end in the send failure, but none may be left without an
    // answer.
    for (auto& send : sends) {
        ASSERT_EQ(send.answer.wait_for(30s), std::future_status::ready);
        EXPECT_EQ(send.answer.get(), text(commands::kSendMessageFailure));
    }
}

// Task commands run side by side; each call gets its own answer.
// A disconnect is marked on disk from when it is asked until it has run, so that one the program
// ends before is done at the next start. One the store refuses is told to the page and its mark
// goes; refused once the program is ending, it is told to no one, and its mark stays.
TEST(PendingForgets, AForgetIsMarkedFromWhenItIsAskedUntilItHasRun) {
    const struct {
        std::string_view command;
        std::string_view mark;
    } forgets[] = {{"forget_quorvane_connection", "forget-connection"}, {"forget_local_pairing", "forget-pairing"}};
    // Three endings: the store accepts, the store refuses while the program runs on, and the store
    // refuses after the program has begun to end. They are run for both disconnects, giving six
    // rounds.
    const struct {
        bool store_fails;
        bool ending;
    } runs[] = {{false, false}, {true, false}, {true, true}};
    for (const auto& forget : forgets) {
        for (const auto& run : runs) {
            SCOPED_TRACE(std::string(forget.command) + (run.store_fails ? ", the store fails" : "") +
                         (run.ending ? ", the program ends" : ""));
            // Declared before the fixture, so it is destroyed after it and the folder is still
            // there for tasks that finish during the teardown. The folder and the fixture are new
            // in each round, so no mark is carried over.
            const TemporaryFolder folder;
            ASSERT_FALSE(folder.path().empty());
            const std::filesystem::path mark = folder.path() / forget.mark;
            HeldStoreDispatch f;
            // Has to be set before the command is asked, since the mark is written to this folder.
            f.app.forgets.folder = folder.path();
            f.store->memory.fail_deletes(run.store_fails);

            f.store->hold();
            auto asked = f.call(forget.command, "main");
            ASSERT_TRUE(f.store->wait_for_waiting_call());
            // The removal is blocked in the store at this point, so a mark found now was written
            // before the store was done, which is what lets it outlast a program that stops here.
            EXPECT_TRUE(std::filesystem::exists(mark));
            // Called with the store still held, so it has to return without the removal being
            // finished. The order matters: the refusal must arrive after the ending has begun, or
            // this round would be the same as the one before it.
            if (run.ending) settle_committed_work(f.app);
            f.store->release();
            ASSERT_EQ(asked.answer.wait_for(10s), std::future_status::ready);
            // The answer depends on the store alone, so both refusing rounds give a failure here.
            EXPECT_EQ(asked.answer.get().ok, !run.store_fails);
            // Only the round that ends the program keeps its mark. After a success, or a refusal
            // while running, the mark has to be gone, or the next start would repeat a disconnect
            // that is already settled.
            EXPECT_EQ(std::filesystem::exists(mark), run.ending);
        }
    }
}

TEST(DispatchCommand, TaskCommandsAnswerEachCallOnce) {
    DispatchFixture f;
    std::vector<DispatchFixture::Pending> calls;
    // All four are asked before any answer is read, so they may overlap on the workers. With no
    // approval pending each one fails with the same text, and a call whose reply was dropped or
    // mixed up would leave its own future without it.
    for (int i = 0; i < 4; ++i) calls.push_back(f.call("complete_quorvane_browser_approval", "main"));
    for (auto& pending : calls) {
        EXPECT_TRUE(pending.handled);
        ASSERT_EQ(pending.answer.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(pending.answer.get(), text("não foi possível confirmar a conexão segura agora"));
    }
}

}  // namespace
}  // namespace tavra::desktop
