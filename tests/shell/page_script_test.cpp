#include "shell/page_script.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/embedded_assets.hpp"
#include "shell/bridge_message.hpp"

namespace tavra::shell {
namespace {

TEST(PageStartScript, RefusesLabelsThatAreNotPlainIdentifiers) {
    for (std::string_view label : std::initializer_list<std::string_view>{"", "ma in", "main\"", "a\\b", "</script>",
                                                                          "janela-é", std::string_view("m\0", 2)}) {
        SCOPED_TRACE(label);
        EXPECT_FALSE(page_start_script(label, "").ok());
    }
    EXPECT_FALSE(page_start_script(std::string(65, 'a'), "").ok());
    EXPECT_TRUE(page_start_script(std::string(64, 'a'), "").ok());
    EXPECT_TRUE(page_start_script("avatar_2-b", "").ok());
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

// The injected script runs in the page before anything else: with the real bridge after it, the
// page sees its window's label and its calls reach the message handler as the bridge's JSON text.
TEST(PageStartScript, GivesThePageItsLabelAndATransportToTheMessageHandler) {
    const auto script = page_start_script("avatar", app::shell_bridge_script());
    ASSERT_TRUE(script.ok());
    const std::string harness = R"JS(
globalThis.webkit = { messageHandlers: { tavra: { postMessage(message) {
  this.seen = message;
  return Promise.resolve('{"ok":{"answered":true}}');
} } } };
)JS" + *script + R"JS(
const shell = globalThis.__tavraShell;
console.log(shell.present, shell.windowLabel);
shell.invoke("open_main_from_avatar", {}).then((value) => {
  console.log(JSON.stringify(value), globalThis.webkit.messageHandlers.tavra.seen);
});
)JS";
    EXPECT_EQ(
        run_node(harness),
        "true avatar\n{\"answered\":true} {\"kind\":\"command\",\"name\":\"open_main_from_avatar\",\"args\":{}}\n");
}

// What the shell hands the page's receiver for an event reaches the subscribed handler as its payload.
TEST(PageStartScript, EventsTheShellWritesReachTheSubscribedHandler) {
    const auto script = page_start_script("avatar", app::shell_bridge_script());
    ASSERT_TRUE(script.ok());
    const std::string message =
        write_callback_message(1, write_event_payload("vorn-avatar-visual-state", 7, R"("thinking")"));
    const std::string harness = R"JS(
globalThis.webkit = { messageHandlers: { tavra: { postMessage(message) { return Promise.resolve('{"ok":7}'); } } } };
)JS" + *script + R"JS(
globalThis.__tavraShell.listen("vorn-avatar-visual-state", (event) => {
  console.log(JSON.stringify(event));
}).then(() => {
  globalThis.__tavraShellReceive(')JS" +
                                message + R"JS(');
});
)JS";
    EXPECT_EQ(run_node(harness), "{\"event\":\"vorn-avatar-visual-state\",\"id\":7,\"payload\":\"thinking\"}\n");
}

TEST(PageStartScript, OutsideTheShellDefinesNothing) {
    const auto script = page_start_script("main", app::shell_bridge_script());
    ASSERT_TRUE(script.ok());
    EXPECT_EQ(run_node(*script + "console.log(typeof globalThis.__tavraTransport, typeof globalThis.__tavraShell);"),
              "undefined undefined\n");
}

}  // namespace
}  // namespace tavra::shell
