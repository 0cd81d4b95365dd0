#include "desktop/deep_links.hpp"

#include <utility>

#include "app/window_definitions.hpp"
#include "commands/link_authorization.hpp"
#include "commands/main_window_presenter.hpp"
#include "core/deep_link_payload.hpp"
#include "core/wipe.hpp"
#include "desktop/credential_lane.hpp"
#include "desktop/main_window.hpp"

namespace tavra::desktop {
namespace {

class ShellMainWindowPresenter final : public commands::MainWindowPresenter {
public:
    explicit ShellMainWindowPresenter(shell::WindowShell& shell) : shell_(shell) {}

    void show_main_window() noexcept override {
        try {
            desktop::show_main_window(shell_);
            // The notification that follows must find the window in front: the window manager acts
            // on the requests after the shell has made them.
            static_cast<void>(shell_.wait_until_active(app::kMainWindowLabel));
        } catch (...) {
            // Bringing the window forward is a courtesy: the notification still says what happened.
        }
    }

private:
    shell::WindowShell& shell_;
};

}  // namespace

void handle_deep_link_urls(DesktopApp& app, shell::WindowShell& shell, std::vector<std::string> links) {
    for (std::string& link : links) {
        // The start-up read of the connection, or a disconnect asked before the link, comes first.
        static_cast<void>(run_after_credential_lane(
            app.credential_lane, app.credential_tasks, [&app, &shell, link = std::move(link)]() mutable {
                ShellMainWindowPresenter main_window(shell);
                commands::complete_link_authorization(app.connection, *app.credential_store, main_window, *app.notifier,
                                                      std::move(link));
            }));
    }
}

void handle_deep_link_event(DesktopApp& app, shell::WindowShell& shell, std::string_view payload_json) {
    auto urls = core::parse_deep_link_urls(payload_json);
    if (!urls) return;
    std::vector<std::string> links;
    links.reserve(urls->size());
    for (core::Url& url : *urls) {
        links.push_back(core::url_href(url));
        // A callback's query holds the authorization code: only the task's own copy goes on.
        if (url.query) core::wipe(*url.query);
    }
    handle_deep_link_urls(app, shell, std::move(links));
}

void connect_deep_links(DesktopApp& app, shell::WindowShell& shell, shell::DeepLinkService& links) {
    links.subscribe([&app, &shell](std::string_view payload) noexcept {
        try {
            handle_deep_link_event(app, shell, payload);
        } catch (...) {
            // A link that could not be handed over is as if it never came: nobody waits for it.
        }
    });
    if (auto current = links.take_current_links()) handle_deep_link_urls(app, shell, std::move(*current));
}

}  // namespace tavra::desktop
