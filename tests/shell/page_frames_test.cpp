// The window shell's pages in this process: which frames of a page reach the shell.

#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/application_config.hpp"
#include "app/embedded_assets.hpp"
#include "app/perfect_hash.hpp"
#include "core/json_arguments.hpp"
#include "shell/window_shell_gtk.hpp"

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

// An asset table of the given files, as the build generates one.
class TestAssets {
public:
    explicit TestAssets(std::vector<std::pair<std::string, std::string>> files) : files_(std::move(files)) {
        std::vector<std::string_view> keys;
        for (const auto& [key, text] : files_) {
            keys.push_back(key);
            std::vector<std::uint8_t> stream(BrotliEncoderMaxCompressedSize(text.size()));
            std::size_t size = stream.size();
            EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                                              text.size(), reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                                              stream.data()));
            stream.resize(size);
            streams_.push_back(std::move(stream));
        }
        index_ = app::build_perfect_hash_index(keys).value();
        entries_.resize(files_.size());
        for (std::size_t i = 0; i < files_.size(); ++i) entries_[index_.slot_of_key[i]] = {files_[i].first, streams_[i]};
    }

    [[nodiscard]] app::EmbeddedAssetTable table() const { return {index_.hash_key, index_.displacements, entries_, {}}; }

private:
    std::vector<std::pair<std::string, std::string>> files_;
    std::vector<std::vector<std::uint8_t>> streams_;
    app::PerfectHashIndex index_;
    std::vector<app::AssetEntry> entries_;
};

// The top page calls one command, then opens a frame of its own server in a sandbox, which gives
// the frame an origin of its own; the frame tries every way towards the shell and tells the top page
// how each went, which reports it with a second command.
constexpr const char* kTopPage = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"></head><body><script>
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
</script></body></html>)HTML";

constexpr const char* kFramePage = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"></head><body><script>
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
</script></body></html>)HTML";

TEST(PageFrames, OnlyTheTopPageOfTheApplicationReachesTheShell) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no X display: run under scripts/with-desktop.sh";
    const TestAssets assets({{"/index.html", kTopPage}, {"/frame.html", kFramePage}});

    app::WindowDefinition definition;
    definition.label = "main";
    definition.page = "index.html";
    definition.title = "frames";
    definition.inner_size = {320, 240};
    definition.visible_when_created = true;

    std::vector<std::pair<std::string, std::string>> calls;  // name, arguments
    GtkShellSettings settings;
    settings.windows = {definition};
    settings.grants = app::resolve_command_grants(app::capability_definitions(), app::application_config().capabilities);
    settings.assets = assets.table();
    settings.bridge_script = app::shell_bridge_script();
    settings.on_exit_request = [](std::optional<std::int32_t>) {};
    settings.command_handler = [&](WindowShell&, PageCommandCall call) {
        const auto tried = core::read_arguments<FrameReport>(call.args);
        calls.emplace_back(call.name, tried && tried->outcome ? *tried->outcome : std::string());
        call.reply.resolve("null");
        return true;
    };
    GtkWindowShell shell(std::move(settings), MainLoopQueue(), nullptr, nullptr);
    ASSERT_TRUE(shell.build_window(definition).ok());

    // A message from the frame would have come in before the top page's report of it: both travel
    // the one channel from the page's process, in order.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(45);
    const guint wake = g_timeout_add(100, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    const auto reported = [&] {
        return std::any_of(calls.begin(), calls.end(), [](const auto& call) { return call.first == "frame_tried"; });
    };
    while (!reported() && std::chrono::steady_clock::now() < give_up) g_main_context_iteration(nullptr, TRUE);
    g_source_remove(wake);

    ASSERT_TRUE(reported()) << calls.size() << " calls";
    EXPECT_EQ(calls, (std::vector<std::pair<std::string, std::string>>{
                         {"top_page", ""},
                         {"frame_tried",
                          "handler:refused shell-operation:refused transport:refused relay:refused own-relay:refused"}}));
    EXPECT_EQ(shell.is_visible("main").value(), true);
    shell.shut_down();
}

}  // namespace
}  // namespace tavra::shell
