#include "shell/page_script.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/embedded_assets.hpp"
#include "core/json_writer.hpp"
#include "shell/bridge_message.hpp"

namespace tavra::shell {
namespace {

TEST(PageStartScripts, RefuseLabelsThatAreNotPlainIdentifiers) {
    for (std::string_view label : std::initializer_list<std::string_view>{"", "ma in", "main\"", "a\\b", "</script>",
                                                                          "janela-é", std::string_view("m\0", 2)}) {
        SCOPED_TRACE(label);
        EXPECT_FALSE(page_start_scripts(label, "").ok());
    }
    EXPECT_FALSE(page_start_scripts(std::string(65, 'a'), "").ok());
    EXPECT_TRUE(page_start_scripts(std::string(64, 'a'), "").ok());
    EXPECT_TRUE(page_start_scripts("avatar_2-b", "").ok());
}

std::string run_node(const std::string& script) {
    char path[] = "/tmp/tavra-page-script-XXXXXX.js";
    const int fd = mkstemps(path, 3);
    if (fd < 0) return "mkstemps failed";
    close(fd);
    std::ofstream(path) << script;
    const std::string command = "node " + std::string(path) + " 2>&1";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
        pclose(pipe);
    }
    std::remove(path);
    return output;
}

std::string js_string(std::string_view text) {
    std::string literal;
    core::append_json_string(literal, text);
    return literal;
}

// A document shared by two script worlds that share nothing else, as WebKit keeps the shell's world
// apart from the page's: `handler` (script, or empty for none) is the message handler in the shell's
// world, `page` runs in the page's world after the injected scripts.
std::string two_worlds(const PageStartScripts& scripts, std::string_view handler, std::string_view page,
                       bool top_frame = true) {
    std::string harness = R"JS(
const vm = require("node:vm");
const document = new EventTarget();
function world() {
  const context = vm.createContext({ document, CustomEvent, console });
  vm.runInContext()JS";
    harness += js_string(top_frame ? "globalThis.top = globalThis;" : "globalThis.top = {};");
    harness += ", context);\n  return context;\n}\nconst shellWorld = world();\n";
    if (!handler.empty()) harness += "vm.runInContext(" + js_string(handler) + ", shellWorld);\n";
    harness += "vm.runInContext(" + js_string(scripts.shell_world) + ", shellWorld);\n";
    harness += "const pageWorld = world();\n";
    harness += "vm.runInContext(" + js_string(scripts.page_world) + ", pageWorld);\n";
    harness += "vm.runInContext(" + js_string(page) + ", pageWorld);\n";
    return harness;
}

// The shell's answer comes back as the engine hands it over: the message of the error the reply
// ends in.
constexpr std::string_view kAnsweringHandler = R"JS(
globalThis.webkit = { messageHandlers: { tavra: { postMessage(message) {
  console.log("handler got", message);
  return Promise.reject(new Error('{"ok":{"answered":true}}'));
} } } };
)JS";

// The page's calls cross to the shell's world and reach the message handler as the bridge's JSON
// text; the page itself never sees the handler.
TEST(PageStartScripts, GiveThePageItsLabelAndATransportToTheMessageHandler) {
    const auto scripts = page_start_scripts("avatar", app::shell_bridge_script());
    ASSERT_TRUE(scripts.ok());
    const std::string page = R"JS(
const shell = globalThis.__tavraShell;
console.log(shell.present, shell.windowLabel, typeof globalThis.webkit);
shell.invoke("open_main_from_avatar", {}).then((value) => console.log("page got", JSON.stringify(value)));
)JS";
    EXPECT_EQ(run_node(two_worlds(*scripts, kAnsweringHandler, page)),
              "true avatar undefined\n"
              "handler got {\"kind\":\"command\",\"name\":\"open_main_from_avatar\",\"args\":{}}\n"
              "page got {\"answered\":true}\n");
}

// What the shell hands the page's receiver for an event reaches the subscribed handler as its payload.
TEST(PageStartScripts, EventsTheShellWritesReachTheSubscribedHandler) {
    const auto scripts = page_start_scripts("avatar", app::shell_bridge_script());
    ASSERT_TRUE(scripts.ok());
    const std::string message =
        write_callback_message(1, write_event_payload("vorn-avatar-visual-state", 7, R"("thinking")"));
    const std::string handler = R"JS(
globalThis.webkit = { messageHandlers: { tavra: { postMessage(message) { return Promise.reject(new Error('{"ok":7}')); } } } };
)JS";
    const std::string page = R"JS(
globalThis.__tavraShell.listen("vorn-avatar-visual-state", (event) => {
  console.log(JSON.stringify(event));
}).then(() => globalThis.__tavraShellReceive()JS" +
                             js_string(message) + R"JS());
)JS";
    EXPECT_EQ(run_node(two_worlds(*scripts, handler, page)),
              "{\"event\":\"vorn-avatar-visual-state\",\"id\":7,\"payload\":\"thinking\"}\n");
}

// Without a handler that answers, with the engine's own errors or its empty reply, or outside the
// top frame where no relay listens, a call fails with the bridge's own text.
TEST(PageStartScripts, ACallThatNoRelayAnswersFails) {
    const auto scripts = page_start_scripts("main", app::shell_bridge_script());
    ASSERT_TRUE(scripts.ok());
    const std::string page = R"JS(
globalThis.__tavraShell.invoke("secure_vault_status", {}).then(
  (value) => console.log("answered", JSON.stringify(value)),
  (reason) => console.log("refused", reason));
)JS";
    const std::string failing = R"JS(
globalThis.webkit = { messageHandlers: { tavra: { postMessage() { return Promise.reject(new Error("gone")); } } } };
)JS";
    const std::string engine_error = R"JS(
globalThis.webkit = { messageHandlers: { tavra: { postMessage() {
  return Promise.reject(Object.assign(new Error('{"ok":1}'), { name: "InvalidAccessError" }));
} } } };
)JS";
    const std::string empty_reply = R"JS(
globalThis.webkit = { messageHandlers: { tavra: { postMessage() { return Promise.resolve('{"ok":1}'); } } } };
)JS";
    const std::string refused = "refused Não foi possível falar com o Tavra Bot Desktop.\n";
    for (const std::string& handler : {failing, engine_error, empty_reply}) {
        EXPECT_EQ(run_node(two_worlds(*scripts, handler, page)), refused) << handler;
    }
    EXPECT_EQ(run_node(two_worlds(*scripts, "", page)), refused);
    EXPECT_EQ(run_node(two_worlds(*scripts, kAnsweringHandler, page, false)), refused);
}

TEST(PageStartScripts, OutsideTheShellDefineNothing) {
    const auto scripts = page_start_scripts("main", app::shell_bridge_script());
    ASSERT_TRUE(scripts.ok());
    EXPECT_EQ(run_node(scripts->shell_world + scripts->page_world +
                       "console.log(typeof globalThis.__tavraTransport, typeof globalThis.__tavraShell);"),
              "undefined undefined\n");
}

}  // namespace
}  // namespace tavra::shell
