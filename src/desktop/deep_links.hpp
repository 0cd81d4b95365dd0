#pragma once

// Links the operating system opens with the program: each one, unexamined, becomes one task that
// completes the pending account authorization it answers.

#include <string>
#include <string_view>
#include <vector>

#include "desktop/desktop_app.hpp"
#include "shell/deep_link_service.hpp"
#include "shell/window_shell.hpp"

namespace tavra::desktop {

// Starts one completion task per link, in order, and waits for none; each task starts once the
// credential-lane work queued before it has finished. `app` and `shell` must outlive the tasks.
void handle_deep_link_urls(DesktopApp& app, shell::WindowShell& shell, std::vector<std::string> links);

// A new-URL announcement: a payload that does not read whole as a JSON array of absolute URLs
// starts nothing.
void handle_deep_link_event(DesktopApp& app, shell::WindowShell& shell, std::string_view payload_json);

// Setup's two deep-link steps: listens to every later announcement, then hands over the link the
// process was started with.
void connect_deep_links(DesktopApp& app, shell::WindowShell& shell, shell::DeepLinkService& links);

}  // namespace tavra::desktop
