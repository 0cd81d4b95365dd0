#pragma once

// The window shell over GTK 3 and WebKitGTK. Internal to the shell: only the GTK application
// runner includes it.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_context.hpp"
#include "secure_vault/glib_handle.hpp"
#include "shell/deep_link_service.hpp"
#include "shell/engine_restarts.hpp"
#include "shell/event_subscriptions.hpp"
#include "shell/global_shortcut.hpp"
#include "shell/main_loop_queue.hpp"
#include "shell/page_call.hpp"
#include "shell/page_origin.hpp"
#include "shell/page_request_reader.hpp"
#include "shell/page_request_routing.hpp"
#include "shell/shell_application.hpp"
#include "shell/shell_operations.hpp"
#include "shell/tray.hpp"
#include "shell/window_shell.hpp"
#include "updater/updater_service.hpp"

namespace tavra::shell {

using ScriptReplyHandle =
    std::unique_ptr<WebKitScriptMessageReply, vault::ReleaseWith<webkit_script_message_reply_unref>>;
using UserScriptHandle = std::unique_ptr<WebKitUserScript, vault::ReleaseWith<webkit_user_script_unref>>;
using ApplicationInfoHandle = std::unique_ptr<WebKitApplicationInfo, vault::ReleaseWith<webkit_application_info_unref>>;

// What one window's page holds between calls. Answers that arrive late find it through a weak
// reference: once the window is gone, they find nothing and are dropped.
struct PageSession {
    EventSubscriptions subscriptions;  // of the current page load
    std::map<std::uint64_t, ScriptReplyHandle> pending;
    std::uint64_t next_reply = 1;
};

class GtkWindowShell;

// A press of a pointer button on a window's web view, as GDK reported it. The page asks for a
// window move only after the press has reached it, so the move starts from the press itself.
struct PointerPress {
    guint button = 0;
    double root_x = 0;
    double root_y = 0;
    guint32 time = 0;
    bool held = false;  // until its release, or until a move has taken it
};

struct ShellWindow {
    GtkWindowShell* shell = nullptr;
    app::WindowDefinition definition;
    GtkWindow* window = nullptr;  // GTK owns toplevels; gone after gtk_widget_destroy
    WebKitWebView* view = nullptr;
    vault::GObjectHandle<WebKitUserContentManager> content;
    std::shared_ptr<PageSession> page = std::make_shared<PageSession>();
    PointerPress last_press;
    // The border of a resizable window the pointer is over, and the page's own pointer shape
    // to give back when it leaves that border.
    std::optional<GdkWindowEdge> resize_edge;
    vault::GObjectHandle<GdkCursor> page_cursor;
    bool page_gone = false;  // its web engine process ended; the page is loaded again
    bool iconified = false;
    bool covered = false;  // by other windows, whole
};

// A WebDriver server may take control of the pages (see automation.hpp).
struct AutomationSettings {
    bool allowed = false;
    std::string application_name;  // what the driver reports as the browser
    app::SemanticVersion version;
};

struct GtkShellSettings {
    std::vector<app::WindowDefinition> windows;
    app::GrantTable grants;
    app::EmbeddedAssetTable assets;
    std::string_view bridge_script;
    std::optional<app::RgbaImage> window_icon;
    ShellModules modules;
    CommandHandler command_handler;
    std::vector<WindowEventHook> window_event_hooks;
    std::shared_ptr<DeepLinkService> deep_link;        // none when the service is not registered
    std::shared_ptr<updater::UpdaterService> updater;  // none when the service is not registered
    // Called on the event loop's thread for every exit request: with a code when asked for one,
    // without when the last window went.
    std::function<void(std::optional<std::int32_t>)> on_exit_request;
    AutomationSettings automation;
    // The pages' stored data (local storage) lives under this folder of the user's data home, and
    // the engine's caches under the same folder of the cache home. Empty: the pages keep nothing.
    std::string data_folder_name;
    // Sent with every page and file the shell serves.
    std::string_view content_security_policy = kPageContentSecurityPolicy;
};

class GtkWindowShell final : public WindowShell {
public:
    GtkWindowShell(GtkShellSettings settings, MainLoopQueue queue, std::unique_ptr<TrayService> tray,
                   std::unique_ptr<GlobalShortcutService> shortcuts);
    ~GtkWindowShell() override;

    bool has_window(std::string_view label) override;
    Result<void, ShellError> request(std::string_view label, WindowRequest request) override;
    Result<bool, ShellError> is_visible(std::string_view label) override;
    Result<bool, ShellError> wait_until_active(std::string_view label) override;  // window_activation_gtk.cpp
    Result<void, ShellError> emit_to(std::string_view label, std::string_view event, std::string payload_json) override;
    Result<void, ShellError> request_exit(std::int32_t code) override;
    Result<void, ShellError> build_window(const app::WindowDefinition& definition) override;
    Result<std::optional<Monitor>, ShellError> primary_monitor() override;
    Result<PhysicalSize, ShellError> outer_size(std::string_view label) override;
    Result<void, ShellError> set_position(std::string_view label, PhysicalPosition position) override;
    std::span<const app::WindowDefinition> window_definitions() override { return settings_.windows; }
    const std::optional<app::RgbaImage>& default_window_icon() override { return settings_.window_icon; }
    TrayService* tray() override { return tray_.get(); }
    GlobalShortcutService* global_shortcut() override { return shortcuts_.get(); }
    DeepLinkService* deep_link() override { return settings_.deep_link.get(); }

    // Clean-up at the end of the process: windows, tray icon and shortcuts go; nothing more is
    // posted. Event loop's thread only.
    void shut_down();

    // --- called from the GTK and WebKit callbacks ---
    void on_page_message(ShellWindow& window, JSCValue* value, WebKitScriptMessageReply* reply);
    void on_window_event(ShellWindow& window, WindowEvent& event);
    void on_window_destroyed(ShellWindow& window);
    void on_window_covered(ShellWindow& window, bool covered);
    void on_scheme_request(WebKitURISchemeRequest* request);
    void on_web_process_terminated(ShellWindow& window, WebKitWebProcessTerminationReason reason);
    void on_automation_started(WebKitAutomationSession* session);
    // The page a driver's new session controls: that of the first configured window that exists.
    WebKitWebView* automation_view();

private:
    ShellWindow* find(std::string_view label);
    void carry_out(ShellWindow& window, WindowRequest request);
    void deliver_event(std::string_view label, std::string_view event, const std::string& payload_json);
    // Hands one message to the receiver of the window's page, when that page is one of ours.
    void send_to_page(ShellWindow& window, const std::string& message);
    void check_for_update(const UpdaterCall& call, const PageReply& answer);
    void download_and_install(ShellWindow& window, const UpdaterCall& call, const PageReply& answer);
    void release_resource(const UpdaterCall& call, const PageReply& answer);
    PageReply reply_channel(ShellWindow& window, WebKitScriptMessageReply* reply);
    void on_page_request(ShellWindow& window, app::PageOrigin origin, Result<BridgeRequest, BridgeMessageError> request,
                         const PageReply& answer);
    void start_dragging(ShellWindow& window);
    void toggle_maximize(ShellWindow& window);
    void post_exit_request(std::optional<std::int32_t> code);
    void load_ended_pages_again(WebKitWebProcessTerminationReason reason);

    GtkShellSettings settings_;
    MainLoopQueue queue_;
    PageRequestReader requests_;
    std::unique_ptr<TrayService> tray_;
    std::unique_ptr<GlobalShortcutService> shortcuts_;
    vault::GObjectHandle<WebKitWebContext> web_context_;
    std::map<std::string, std::unique_ptr<ShellWindow>, std::less<>> windows_;  // event loop's thread
    std::mutex labels_mutex_;
    std::set<std::string, std::less<>> labels_;  // the same windows, for any thread
    bool shutting_down_ = false;
    EngineRestarts engine_restarts_;
    bool engine_restart_posted_ = false;
};

}  // namespace tavra::shell
