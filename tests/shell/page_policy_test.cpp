// The window shell's pages in this process: what the served pages may run, and answers given long
// after the request.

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

namespace tavra::shell::policy_test {
struct Outcome {
    std::optional<std::string> outcome;
};
}  // namespace tavra::shell::policy_test

template <>
struct tavra::core::JsonRecord<tavra::shell::policy_test::Outcome> {
    using T = tavra::shell::policy_test::Outcome;
    static constexpr std::array kFields{json_field<&T::outcome>("outcome")};
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Skip;
};

namespace tavra::shell {
namespace {

using policy_test::Outcome;

using Calls = std::vector<std::pair<std::string, std::string>>;  // name, outcome

// Records every command with its `outcome` argument and answers it with `answer`.
CommandHandler recording(Calls& calls, std::string answer = "null") {
    return [&calls, answer](WindowShell&, PageCommandCall call) {
        const auto read = core::read_arguments<Outcome>(call.args);
        calls.emplace_back(call.name, read && read->outcome ? *read->outcome : std::string());
        call.reply.resolve(answer);
        return true;
    };
}

bool called(const Calls& calls, std::string_view name) {
    return std::any_of(calls.begin(), calls.end(), [&](const auto& call) { return call.first == name; });
}

// Every way a page's own text could become code that reaches the bridge: an inline script, an
// inline handler, a `javascript:` link followed and navigated to, text made code, and a fetch that
// could carry what the page read elsewhere. Only the page's own script file runs.
constexpr const char* kPolicyPage = R"HTML(<!doctype html>
<html><head><meta charset="utf-8">
<script>__tavraShell.invoke("inline_script", {});</script>
<script src="/page.js"></script>
</head><body>
<a id="link" href="javascript:__tavraShell.invoke('javascript_link', {})">link</a>
<img src="/missing.png" onerror="__tavraShell.invoke('inline_handler', {})">
</body></html>)HTML";

constexpr const char* kPolicyScript = R"JS(
const shell = globalThis.__tavraShell;
const tried = [];
try {
  eval("1");
  tried.push("eval:ran");
} catch (error) {
  tried.push("eval:refused");
}
addEventListener("DOMContentLoaded", () => {
  document.getElementById("link").click();
  location.href = "javascript:__tavraShell.invoke('javascript_navigation', {})";
  fetch("/page.js").then(() => tried.push("fetch:ran"), () => tried.push("fetch:refused")).finally(() => {
    setTimeout(() => shell.invoke("report", { outcome: tried.join(" ") }), 0);
  });
});
)JS";

TEST(PagePolicy, OnlyThePagesOwnScriptFilesRun) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no X display: run under scripts/with-desktop.sh";
    const TestAssets assets({{"/index.html", kPolicyPage}, {"/page.js", kPolicyScript}});
    Calls calls;
    GtkWindowShell shell(test_shell_settings(assets, recording(calls)), MainLoopQueue(), nullptr, nullptr);
    ASSERT_TRUE(shell.build_window(test_main_window()).ok());

    ASSERT_TRUE(turn_loop_until([&] { return called(calls, "report"); })) << calls.size() << " calls";
    // Whatever the page did runs before its report reaches the shell: one channel, in order.
    EXPECT_EQ(calls, (Calls{{"report", "eval:refused fetch:refused"}}));
    shell.shut_down();
}

constexpr const char* kLatePage = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><script src="/late.js"></script></head><body></body></html>)HTML";

constexpr const char* kLateScript = R"JS(
const shell = globalThis.__tavraShell;
shell.invoke("held", {}).then(
  (answer) => shell.invoke("answered", { outcome: String(answer) }),
  (error) => shell.invoke("answered", { outcome: "rejected: " + error }));
)JS";

// The engine keeps the context that page messages arrive in only while messages keep coming; ten
// idle seconds and it lets go of it, leaving the shell's reference of a request still unanswered the
// last one. An answer given after that must still reach the page, and take nothing down with it.
TEST(PageReplies, AnAnswerLongAfterTheRequestReachesThePage) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no X display: run under scripts/with-desktop.sh";
    const TestAssets assets({{"/index.html", kLatePage}, {"/late.js", kLateScript}});
    Calls calls;
    std::optional<PageReply> held;
    const CommandHandler answer_now = recording(calls);
    GtkShellSettings settings = test_shell_settings(assets, [&](WindowShell& shell, PageCommandCall call) {
        if (call.name != "held") return answer_now(shell, std::move(call));
        held = call.reply;
        return true;
    });
    GtkWindowShell shell(std::move(settings), MainLoopQueue(), nullptr, nullptr);
    ASSERT_TRUE(shell.build_window(test_main_window()).ok());
    ASSERT_TRUE(turn_loop_until([&] { return held.has_value(); }));

    // Time itself is the condition here: the page stays quiet past the engine's idle limit.
    static_cast<void>(turn_loop_until([] { return false; }, std::chrono::seconds(15)));
    held->resolve("\"late\"");
    ASSERT_TRUE(turn_loop_until([&] { return called(calls, "answered"); }));
    EXPECT_EQ(calls, (Calls{{"answered", "late"}}));
    shell.shut_down();
}

}  // namespace
}  // namespace tavra::shell
