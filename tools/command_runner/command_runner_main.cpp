// Runs page commands without a display, for tests: the program's own command dispatcher and state
// objects behind a window shell that only reports what the commands asked of it.
//
// Standard input, one JSON object a line:
//   {"id":…, "window":"main", "command":"…", "args":{…}}   a page call (args may be left out)
//   {"deep_link":["vorn-quorvane://…", …]}                 links opened with the program
// Standard output, one JSON object a line, each as it happens (tasks run side by side):
//   {"id":…, "ok":<value>}  or  {"id":…, "error":"<text>"} (an unknown command gets the shell's text)
//   {"browser":"<url>"}  {"notification":{"title":…,"body":…}}
//   {"notification_markup":{"summary":…,"body":…}}  after each notification's line: what the
//                                                    notification server is sent for it
//   {"event":{"name":…,"window":…,"payload":<value>}}  {"window":{"label":…,"request":…}}
// At the end of input it waits for every task, then ends.
//
// Options: --store memory (default) | secret-service; --simulator-port N (the service host goes to
// the service simulator on 127.0.0.1:N, which is where this runner always sends it).

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/wiping_allocation.hpp"
#include "desktop/command_dispatch.hpp"
#include "desktop/deep_links.hpp"
#include "secure_vault/credential_store_memory.hpp"
#include "shell/deep_link_service.hpp"
#include "shell/notification_markup.hpp"
#include "shell/shell_error_texts.hpp"

namespace {

// Keys keep the order they are written in, as the program writes them.
using json = nlohmann::ordered_json;
using namespace tavra;

class Output {
public:
    void line(const json& value) {
        const std::lock_guard lock(mutex_);
        std::cout << value.dump(-1, ' ', false, json::error_handler_t::replace) << '\n' << std::flush;
    }

private:
    std::mutex mutex_;
};

json raw_value(std::string_view text) { return json::parse(text.begin(), text.end(), nullptr, false); }

std::string_view request_name(shell::WindowRequest request) {
    switch (request) {
        case shell::WindowRequest::Unminimize: return "unminimize";
        case shell::WindowRequest::Show: return "show";
        case shell::WindowRequest::Hide: return "hide";
        case shell::WindowRequest::Focus: return "focus";
    }
    return "?";
}

// Both windows exist and are shown; every request and event is reported, none fails.
class ReportingWindowShell final : public shell::WindowShell {
public:
    ReportingWindowShell(Output& out, shell::DeepLinkService& links) : out_(out), links_(links) {}

    bool has_window(std::string_view label) override { return label == "main" || label == "avatar"; }
    Result<void, shell::ShellError> request(std::string_view label, shell::WindowRequest request) override {
        if (!has_window(label)) return shell::ShellError::NoSuchWindow;
        out_.line({{"window", {{"label", label}, {"request", request_name(request)}}}});
        return {};
    }
    Result<bool, shell::ShellError> is_visible(std::string_view label) override { return has_window(label); }
    Result<bool, shell::ShellError> wait_until_active(std::string_view label) override { return has_window(label); }
    Result<void, shell::ShellError> emit_to(std::string_view label, std::string_view event,
                                            std::string payload_json) override {
        if (!has_window(label)) return shell::ShellError::NoSuchWindow;
        out_.line({{"event", {{"name", event}, {"window", label}, {"payload", raw_value(payload_json)}}}});
        return {};
    }
    Result<void, shell::ShellError> request_exit(std::int32_t) override { return {}; }
    Result<void, shell::ShellError> build_window(const app::WindowDefinition&) override {
        return shell::ShellError::NotOnEventLoop;
    }
    Result<std::optional<shell::Monitor>, shell::ShellError> primary_monitor() override {
        return std::optional<shell::Monitor>{};
    }
    Result<shell::PhysicalSize, shell::ShellError> outer_size(std::string_view) override {
        return shell::PhysicalSize{};
    }
    Result<void, shell::ShellError> set_position(std::string_view, shell::PhysicalPosition) override { return {}; }
    std::span<const app::WindowDefinition> window_definitions() override { return {}; }
    const std::optional<app::RgbaImage>& default_window_icon() override { return icon_; }
    shell::TrayService* tray() override { return nullptr; }
    shell::GlobalShortcutService* global_shortcut() override { return nullptr; }
    shell::DeepLinkService* deep_link() override { return &links_; }

private:
    Output& out_;
    shell::DeepLinkService& links_;
    std::optional<app::RgbaImage> icon_;
};

class ReportingBrowser final : public commands::BrowserOpener {
public:
    explicit ReportingBrowser(Output& out) : out_(out) {}
    commands::BrowserOpenResult open_in_browser(std::string_view url) noexcept override {
        try {
            out_.line({{"browser", url}});
        } catch (...) {
        }
        return commands::BrowserOpenResult::Opened;
    }

private:
    Output& out_;
};

class ReportingNotifier final : public commands::DesktopNotifier {
public:
    explicit ReportingNotifier(Output& out) : out_(out) {}
    void show_notification(std::string_view title, std::string_view body) noexcept override {
        try {
            out_.line({{"notification", {{"title", title}, {"body", body}}}});
            out_.line({{"notification_markup", {{"summary", title}, {"body", shell::notification_body_markup(body)}}}});
        } catch (...) {
        }
    }

private:
    Output& out_;
};

int usage() {
    std::fprintf(stderr, "usage: tavra-command-runner [--store memory|secret-service] [--simulator-port N]\n");
    return 2;
}

void run_line(const std::string& text, desktop::DesktopApp& app, shell::WindowShell& shell, Output& out) {
    const json line = json::parse(text, nullptr, false);
    if (!line.is_object()) {
        out.line({{"input_error", text}});
        return;
    }
    if (const auto links = line.find("deep_link"); links != line.end()) {
        desktop::handle_deep_link_event(app, shell, links->dump());
        return;
    }
    const json id = line.value("id", json());
    const std::string name = line.value("command", "");
    const json args = line.value("args", json::object());
    shell::PageReply reply([&out, id](shell::PageAnswer answer) {
        if (answer.ok) {
            out.line({{"id", id}, {"ok", raw_value(answer.content)}});
        } else {
            out.line({{"id", id}, {"error", answer.content}});
        }
    });
    shell::PageCommandCall call{name, core::JsonArguments::from_text(args.dump()), line.value("window", ""), reply};
    if (!desktop::dispatch_command(app, shell, std::move(call))) reply.reject(shell::unknown_command_text(name));
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything starts libcurl or OpenSSL, as the desktop program does.
    static_cast<void>(core::install_wiping_allocation());
    bool secret_service = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--store" && i + 1 < argc) {
            const std::string_view store = argv[++i];
            if (store != "memory" && store != "secret-service") return usage();
            secret_service = store == "secret-service";
        } else if (option == "--simulator-port" && i + 1 < argc) {
            setenv("TAVRA_SIMULATOR_PORT", argv[++i], 1);
        } else {
            return usage();
        }
    }
    Output out;
    shell::DeepLinkService links({"vorn-quorvane"});
    ReportingWindowShell shell(out, links);
    {
        desktop::DesktopApp app;
        app.credential_store =
            secret_service ? vault::make_secret_service_store() : std::make_unique<vault::MemoryCredentialStore>();
        app.browser = std::make_unique<ReportingBrowser>(out);
        app.notifier = std::make_unique<ReportingNotifier>(out);
        app.write_error_line = [](std::string_view) {};
        // What setup does before any page can call.
        vault::init_secure_vault_status(app.vault);
        quorvane::bootstrap_connection_status(app.connection, *app.credential_store);
        desktop::connect_deep_links(app, shell, links);

        std::string text;
        while (std::getline(std::cin, text)) {
            if (!text.empty()) run_line(text, app, shell, out);
        }
    }  // the worker pool ends here, after its last task
    return 0;
}
