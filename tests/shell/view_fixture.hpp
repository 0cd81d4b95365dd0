#pragma once

// The window shell's pages in this process: an asset table of the test's own files, one window
// `main` showing its /index.html, and the main loop turned until something has happened.

#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/application_config.hpp"
#include "app/embedded_assets.hpp"
#include "app/perfect_hash.hpp"
#include "shell/window_shell_gtk.hpp"

namespace tavra::shell {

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
        for (std::size_t i = 0; i < files_.size(); ++i)
            entries_[index_.slot_of_key[i]] = {files_[i].first, streams_[i]};
    }

    [[nodiscard]] app::EmbeddedAssetTable table() const {
        return {index_.hash_key, index_.displacements, entries_, {}};
    }

private:
    std::vector<std::pair<std::string, std::string>> files_;
    std::vector<std::vector<std::uint8_t>> streams_;
    app::PerfectHashIndex index_;
    std::vector<app::AssetEntry> entries_;
};

inline app::WindowDefinition test_main_window() {
    app::WindowDefinition definition;
    definition.label = "main";
    definition.page = "index.html";
    definition.title = "shell view test";
    definition.inner_size = {320, 240};
    definition.visible_when_created = true;
    return definition;
}

// The program's own grants and bridge over the test's pages; every command goes to `commands`.
inline GtkShellSettings test_shell_settings(const TestAssets& assets, CommandHandler commands) {
    GtkShellSettings settings;
    settings.windows = {test_main_window()};
    settings.grants =
        app::resolve_command_grants(app::capability_definitions(), app::application_config().capabilities);
    settings.assets = assets.table();
    settings.bridge_script = app::shell_bridge_script();
    settings.on_exit_request = [](std::optional<std::int32_t>) {};
    settings.command_handler = std::move(commands);
    return settings;
}

// Turns the main loop until `done` says so or `patience` has passed; returns `done()`. A loaded
// machine may take many seconds to start the web engine's processes.
inline bool turn_loop_until(const std::function<bool()>& done,
                            std::chrono::steady_clock::duration patience = std::chrono::seconds(45)) {
    const auto give_up = std::chrono::steady_clock::now() + patience;
    const guint wake = g_timeout_add(
        100, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (!done() && std::chrono::steady_clock::now() < give_up) g_main_context_iteration(nullptr, TRUE);
    g_source_remove(wake);
    return done();
}

}  // namespace tavra::shell
