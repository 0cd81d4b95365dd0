// The window shell's pages in this process: which frames of a page reach the shell.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json_arguments.hpp"
#include "shell/window_shell_gtk.hpp"
#include "view_fixture.hpp"

namespace tavra::shell::frames_test {
// What the frame's attempts came to, as the test page reports it.
struct FrameReport {
    std::optional<std::string> outcome;
};
}  // namespace tavra::shell::frames_test

template <>
struct tavra::core::JsonRecord<tavra::shell::frames_test::FrameReport> {
    using T = tavra::shell::frames_test::FrameReport;
    static constexpr std::array kFields{json_field<&T::outcome>("outcome")};
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Skip;
};

namespace tavra::shell {
namespace {

using frames_test::FrameReport;

// The top page calls one command, then opens a frame of its own server in a sandbox, which gives
// the frame an origin of its own; the frame tries every way towards the shell and tells the top page
// how each went, which reports it with a second command.
constexpr const char* kTopPage = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><script src="/top.js"></script></head><body></body></html>)HTML";

constexpr const char* kTopScript = R"JS(
const shell = globalThis.__tavraShell;
addEventListener("message", (event) => {
  shell.invoke("frame_tried", { outcome: String(event.data) }).catch(() => {});
});
shell.invoke("top_page", {}).then(() => {
  const frame = document.createElement("iframe");
  frame.setAttribute("sandbox", "allow-scripts");
  frame.src = "/frame.html";
  document.body.append(frame);
}, () => {});
)JS";

constexpr const char* kFramePage = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"></head><body><script src="/frame.js"></script></body></html>)HTML";

constexpr const char* kFrameScript = R"JS(
const tried = [];
function attempt(name, send) {
  try {
    send();
    tried.push(name + ":sent");
  } catch (error) {
    tried.push(name + ":refused");
  }
}
const command = JSON.stringify({ kind: "command", name: "from_frame", args: {} });
const hide = JSON.stringify({ kind: "shell", module: "window", operation: "hide", args: { label: "main" } });
const relayed = () => new CustomEvent("tavra-transport-request", {
  cancelable: true, detail: JSON.stringify({ id: 1, message: command }) });
attempt("handler", () => webkit.messageHandlers.tavra.postMessage(command));
attempt("shell-operation", () => webkit.messageHandlers.tavra.postMessage(hide));
attempt("transport", () => parent.__tavraTransport.post(command));
attempt("relay", () => parent.document.dispatchEvent(relayed()));
attempt("own-relay", () => {
  if (document.dispatchEvent(relayed())) throw new Error("nobody took it");
});
parent.postMessage(tried.join(" "), "*");
)JS";

TEST(PageFrames, OnlyTheTopPageOfTheApplicationReachesTheShell) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no X display: run under scripts/with-desktop.sh";
    const TestAssets assets(
        {{"/index.html", kTopPage}, {"/top.js", kTopScript}, {"/frame.html", kFramePage}, {"/frame.js", kFrameScript}});

    std::vector<std::pair<std::string, std::string>> calls;  // name, arguments
    GtkShellSettings settings = test_shell_settings(assets, [&](WindowShell&, PageCommandCall call) {
        const auto tried = core::read_arguments<FrameReport>(call.args);
        calls.emplace_back(call.name, tried && tried->outcome ? *tried->outcome : std::string());
        call.reply.resolve("null");
        return true;
    });
    // The pages' own policy allows no frame at all; these frames stand for one that got in anyway.
    settings.content_security_policy = "default-src 'none'; script-src tavra:; frame-src tavra:";
    GtkWindowShell shell(std::move(settings), MainLoopQueue(), nullptr, nullptr);
    ASSERT_TRUE(shell.build_window(test_main_window()).ok());

    // A message from the frame would have come in before the top page's report of it: both travel
    // the one channel from the page's process, in order.
    const auto reported = [&] {
        return std::any_of(calls.begin(), calls.end(), [](const auto& call) { return call.first == "frame_tried"; });
    };
    turn_loop_until(reported);

    ASSERT_TRUE(reported()) << calls.size() << " calls";
    EXPECT_EQ(calls,
              (std::vector<std::pair<std::string, std::string>>{
                  {"top_page", ""},
                  {"frame_tried",
                   "handler:refused shell-operation:refused transport:refused relay:refused own-relay:refused"}}));
    EXPECT_EQ(shell.is_visible("main").value(), true);
    shell.shut_down();
}

}  // namespace
}  // namespace tavra::shell
