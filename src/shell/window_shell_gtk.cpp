#include "shell/window_shell_gtk.hpp"

#include <gdk/gdkx.h>
// Xlib names its null resource with a macro, which would replace our enumerators of that name.
#undef None

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <optional>
#include <span>
#include <string>

#include "app/asset_request.hpp"
#include "core/log.hpp"
#include "shell/bridge_message.hpp"
#include "shell/callback_guard.hpp"
#include "shell/context_menu_webkit.hpp"
#include "shell/page_origin.hpp"
#include "shell/page_script.hpp"
#include "shell/rgba_pixbuf.hpp"
#include "shell/shell_error_texts.hpp"

namespace tavra::shell {
namespace {

// Developer tools come with debug builds only.
#ifdef NDEBUG
constexpr bool kDeveloperExtras = false;
#else
constexpr bool kDeveloperExtras = true;
#endif

int rounded(double logical) noexcept { return static_cast<int>(std::lround(logical)); }

// GDK counts in application pixels, a whole multiple of the physical ones.
int window_scale(GtkWindow* window) noexcept { return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window))); }

// Undecorated windows have no frame to remove functions from, but the window manager still offers
// its own menu and key bindings; the definition's flags reach it as Motif function hints.
void apply_window_functions(GtkWidget* widget, gpointer data) noexcept {
    run_guarded([&] {
        const auto& definition = static_cast<ShellWindow*>(data)->definition;
        int functions = GDK_FUNC_MOVE;
        if (definition.resizable) functions |= GDK_FUNC_RESIZE;
        if (definition.minimizable) functions |= GDK_FUNC_MINIMIZE;
        if (definition.maximizable && definition.resizable) functions |= GDK_FUNC_MAXIMIZE;
        if (definition.closable) functions |= GDK_FUNC_CLOSE;
        gdk_window_set_functions(gtk_widget_get_window(widget), static_cast<GdkWMFunction>(functions));
    });
}

gboolean clear_background(GtkWidget*, cairo_t* cairo, gpointer) noexcept {
    cairo_set_source_rgba(cairo, 0, 0, 0, 0);
    cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cairo);
    return FALSE;
}

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) noexcept {
    return run_guarded_or(FALSE, [&]() -> gboolean {
        auto& window = *static_cast<ShellWindow*>(data);
        WindowEvent event{window.definition.label, WindowEventKind::CloseRequested, false};
        window.shell->on_window_event(window, event);
        return event.close_refused ? TRUE : FALSE;
    });
}

void on_destroy(GtkWidget*, gpointer data) noexcept {
    run_guarded([&] {
        auto& window = *static_cast<ShellWindow*>(data);
        window.shell->on_window_destroyed(window);
    });
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) noexcept {
    static_cast<ShellWindow*>(data)->iconified = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    return FALSE;
}

// The engine counts a page out of sight only when its window is hidden or minimised. Without a
// compositing manager, the X server also tells when other windows cover this one whole.
gboolean on_visibility(GtkWidget*, GdkEventVisibility* event, gpointer data) noexcept {
    auto& window = *static_cast<ShellWindow*>(data);
    window.shell->on_window_covered(window, event->state == GDK_VISIBILITY_FULLY_OBSCURED);
    return FALSE;
}

// How far into a frameless window its border reaches, and how far along the border its corners do.
// The page keeps its scrollbars clear of the border (styles.css): a change here is one there too.
constexpr double kResizeBorder = 6;
constexpr double kResizeCorner = 16;

// The border of the window under a point of its web view, when the user may resize the window there.
std::optional<GdkWindowEdge> resize_edge_at(const ShellWindow& window, double x, double y) {
    if (!window.definition.resizable || window.definition.decorations || gtk_window_is_maximized(window.window)) {
        return std::nullopt;
    }
    const double width = gtk_widget_get_allocated_width(GTK_WIDGET(window.view));
    const double height = gtk_widget_get_allocated_height(GTK_WIDGET(window.view));
    const auto side = [](double at, double length, double reach) {
        return at < reach ? -1 : at >= length - reach ? 1 : 0;
    };
    int column = side(x, width, kResizeBorder);
    int row = side(y, height, kResizeBorder);
    if (column == 0 && row == 0) return std::nullopt;
    // Near a corner, either border takes the corner.
    if (column == 0) column = side(x, width, kResizeCorner);
    if (row == 0) row = side(y, height, kResizeCorner);
    static constexpr GdkWindowEdge kEdges[3][3] = {
        {GDK_WINDOW_EDGE_NORTH_WEST, GDK_WINDOW_EDGE_NORTH, GDK_WINDOW_EDGE_NORTH_EAST},
        {GDK_WINDOW_EDGE_WEST, GDK_WINDOW_EDGE_WEST, GDK_WINDOW_EDGE_EAST},
        {GDK_WINDOW_EDGE_SOUTH_WEST, GDK_WINDOW_EDGE_SOUTH, GDK_WINDOW_EDGE_SOUTH_EAST},
    };
    return kEdges[row + 1][column + 1];
}

const char* resize_cursor_name(GdkWindowEdge edge) noexcept {
    switch (edge) {
        case GDK_WINDOW_EDGE_NORTH_WEST: return "nw-resize";
        case GDK_WINDOW_EDGE_NORTH: return "n-resize";
        case GDK_WINDOW_EDGE_NORTH_EAST: return "ne-resize";
        case GDK_WINDOW_EDGE_WEST: return "w-resize";
        case GDK_WINDOW_EDGE_EAST: return "e-resize";
        case GDK_WINDOW_EDGE_SOUTH_WEST: return "sw-resize";
        case GDK_WINDOW_EDGE_SOUTH: return "s-resize";
        case GDK_WINDOW_EDGE_SOUTH_EAST: return "se-resize";
    }
    return "default";
}

// The engine sets the page's pointer shape on the view's window as the page asks; over the border
// the shell shows its own, and the page's comes back as the pointer leaves the border.
gboolean on_pointer_motion(GtkWidget* widget, GdkEventMotion* event, gpointer data) noexcept {
    return run_guarded_or(FALSE, [&]() -> gboolean {
        auto& window = *static_cast<ShellWindow*>(data);
        const std::optional<GdkWindowEdge> edge = resize_edge_at(window, event->x, event->y);
        GdkWindow* gdk_window = gtk_widget_get_window(widget);
        if (edge != window.resize_edge && gdk_window) {
            if (!window.resize_edge) window.page_cursor = vault::retain_object(gdk_window_get_cursor(gdk_window));
            if (edge) {
                const auto cursor = vault::adopt_object(
                    gdk_cursor_new_from_name(gdk_window_get_display(gdk_window), resize_cursor_name(*edge)));
                gdk_window_set_cursor(gdk_window, cursor.get());
            } else {
                gdk_window_set_cursor(gdk_window, window.page_cursor.get());
                window.page_cursor.reset();
            }
            window.resize_edge = edge;
        }
        // The page sees nothing of the pointer on the border, so that it does not set its own shape there.
        return edge ? TRUE : FALSE;
    });
}

gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) noexcept {
    auto& window = *static_cast<ShellWindow*>(data);
    const std::optional<GdkWindowEdge> edge =
        run_guarded_or(std::optional<GdkWindowEdge>(), [&] { return resize_edge_at(window, event->x, event->y); });
    if (edge) {
        // A press on the border resizes the window and never reaches the page.
        if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY) {
            gtk_window_begin_resize_drag(window.window, *edge, static_cast<int>(event->button),
                                         static_cast<int>(std::lround(event->x_root)),
                                         static_cast<int>(std::lround(event->y_root)), event->time);
        }
        return TRUE;
    }
    // The double and triple presses GDK adds repeat the press just recorded.
    if (event->type == GDK_BUTTON_PRESS) {
        window.last_press = PointerPress{event->button, event->x_root, event->y_root, event->time, true};
    }
    return FALSE;
}

gboolean on_button_release(GtkWidget*, GdkEventButton* event, gpointer data) noexcept {
    PointerPress& press = static_cast<ShellWindow*>(data)->last_press;
    if (event->button == press.button) press.held = false;
    return FALSE;
}

// WebKit's own menu would offer reloading (which throws away the page's state), navigation, the
// inspector and its own downloads; the pages need only the editing entries.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) noexcept {
    return run_guarded_or(TRUE, [&]() -> gboolean {
        keep_offered_context_items(menu);
        return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
    });
}

gboolean on_page_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                         gpointer data) noexcept {
    auto& window = *static_cast<ShellWindow*>(data);
    run_guarded([&] { window.shell->on_page_message(window, value, reply); });
    // Every message is answered, now or later, through the reference the shell took.
    return TRUE;
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) noexcept {
    run_guarded([&] {
        auto& window = *static_cast<ShellWindow*>(data);
        window.shell->on_web_process_terminated(window, reason);
    });
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent load_event, gpointer data) noexcept {
    // A new document starts without the subscriptions of the one it replaces.
    if (load_event == WEBKIT_LOAD_COMMITTED) static_cast<ShellWindow*>(data)->page->subscriptions = {};
}

void open_in_browser(const char* uri) {
    GError* raw_error = nullptr;
    g_app_info_launch_default_for_uri(uri, nullptr, &raw_error);
    const vault::GErrorHandle error(raw_error);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) noexcept {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;
    }
    // A navigation that could not be judged stays where it is.
    const NavigationDecision verdict = run_guarded_or(NavigationDecision{}, [&] {
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        return decide_navigation({uri ? uri : "", type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION,
                                  webkit_navigation_action_is_user_gesture(action) != FALSE});
    });
    if (verdict.verdict == NavigationVerdict::Allow) {
        webkit_policy_decision_use(decision);
    } else {
        webkit_policy_decision_ignore(decision);
    }
    if (verdict.verdict == NavigationVerdict::OpenInBrowser) open_in_browser(verdict.browser_url.c_str());
    return TRUE;
}

// Navigation decisions have already refused every new window; this refuses what comes another way.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) noexcept { return nullptr; }

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) noexcept {
    run_guarded([&] { static_cast<GtkWindowShell*>(data)->on_scheme_request(request); });
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) noexcept {
    run_guarded([&] { static_cast<GtkWindowShell*>(data)->on_automation_started(session); });
}

// The program's windows are fixed: a driver asking for a new one gets the main page.
WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer data) noexcept {
    return run_guarded_or(static_cast<WebKitWebView*>(nullptr),
                          [&] { return static_cast<GtkWindowShell*>(data)->automation_view(); });
}

void finish_not_found(WebKitURISchemeRequest* request) {
    const std::string message(kPageNotFoundText);
    const vault::GErrorHandle error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message.c_str()));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

// Into the top frame of our own pages only: the shell's relay and drag regions in its world, the
// transport and bridge in the page's. Nothing when the message handler cannot be registered.
vault::GObjectHandle<WebKitUserContentManager> make_user_content(const PageStartScripts& scripts) {
    auto content = vault::adopt_object(webkit_user_content_manager_new());
    const std::string allowed_pages = app_page_url("*");
    const char* const allow_list[] = {allowed_pages.c_str(), nullptr};
    const std::string shell_world(kShellWorldName);
    const UserScriptHandle user_scripts[] = {
        UserScriptHandle(webkit_user_script_new_for_world(
            scripts.shell_world.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, shell_world.c_str(), allow_list, nullptr)),
        UserScriptHandle(webkit_user_script_new(scripts.page_world.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr)),
    };
    for (const UserScriptHandle& user_script : user_scripts) {
        webkit_user_content_manager_add_script(content.get(), user_script.get());
    }
    const std::string handler(kTransportHandlerName);
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), handler.c_str(),
                                                                                shell_world.c_str())) {
        return nullptr;
    }
    return content;
}

// Only a start for automation builds views a driver may control; the property is fixed at construction.
// A view built beside an existing one shares its web engine process: one engine serves both small
// pages in far less memory than two, and starts once.
// A page that asks to be painted without the engine's compositor is small and mostly still but
// animates all day: composited, every frame of that motion recomposes the whole window and copies it
// to the screen, which on a machine without a GPU costs a core's worth of software rendering, while
// painted directly a frame redraws only the few pixels that moved.
GtkWidget* make_web_view(WebKitWebContext* context, WebKitUserContentManager* content, bool automation,
                         bool without_compositor, WebKitWebView* sibling) {
    const auto settings = vault::adopt_object(webkit_settings_new_with_settings(
        "enable-developer-extras", kDeveloperExtras, "javascript-can-open-windows-automatically", FALSE,
        "enable-back-forward-navigation-gestures", FALSE, nullptr));
    if (without_compositor) {
        webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    // A related view takes the automation state of the one it is related to, and WebKit refuses
    // to be told it twice.
    if (sibling) {
        return GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", sibling, "user-content-manager", content,
                                       "settings", settings.get(), nullptr));
    }
    return GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                   "settings", settings.get(), "is-controlled-by-automation", automation ? TRUE : FALSE,
                                   nullptr));
}

// The program's own context: what its pages store must outlive a run of the program, and no other
// program that embeds the engine may read it or mix its data with ours.
vault::GObjectHandle<WebKitWebContext> make_web_context(const std::string& data_folder_name) {
    if (data_folder_name.empty()) return vault::adopt_object(webkit_web_context_new_ephemeral());
    const vault::GCharHandle data(g_build_filename(g_get_user_data_dir(), data_folder_name.c_str(), "webkit", nullptr));
    const vault::GCharHandle cache(
        g_build_filename(g_get_user_cache_dir(), data_folder_name.c_str(), "webkit", nullptr));
    const auto manager = vault::adopt_object(webkit_website_data_manager_new(
        "base-data-directory", data.get(), "base-cache-directory", cache.get(), nullptr));
    return vault::adopt_object(webkit_web_context_new_with_website_data_manager(manager.get()));
}

void apply_size(GtkWindow* window, GtkWidget* view, const app::WindowDefinition& definition) {
    gtk_window_set_default_size(window, rounded(definition.inner_size.width), rounded(definition.inner_size.height));
    GdkGeometry geometry{};
    int hints = 0;
    if (definition.min_inner_size) {
        geometry.min_width = rounded(definition.min_inner_size->width);
        geometry.min_height = rounded(definition.min_inner_size->height);
        hints |= GDK_HINT_MIN_SIZE;
    }
    if (definition.max_inner_size) {
        geometry.max_width = rounded(definition.max_inner_size->width);
        geometry.max_height = rounded(definition.max_inner_size->height);
        hints |= GDK_HINT_MAX_SIZE;
    }
    if (hints) gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
    // A window the user cannot resize is as large as its content asks; the web view asks for
    // nothing of its own, so that the definition's size and limits decide.
    if (definition.resizable) {
        gtk_widget_set_size_request(view, 1, 1);
    } else {
        gtk_widget_set_size_request(view, rounded(definition.inner_size.width), rounded(definition.inner_size.height));
    }
}

void make_transparent(GtkWidget* widget, WebKitWebView* view) {
    // Only a compositing screen blends a window with what lies behind it; elsewhere the clear
    // parts come out black, which the dark pages blend with better than the theme's background.
    GdkScreen* screen = gtk_widget_get_screen(widget);
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen); visual && gdk_screen_is_composited(screen)) {
        gtk_widget_set_visual(widget, visual);
    }
    gtk_widget_set_app_paintable(widget, TRUE);
    g_signal_connect(widget, "draw", G_CALLBACK(&clear_background), nullptr);
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
}

void apply_window_properties(ShellWindow& window, const std::optional<app::RgbaImage>& icon) {
    const app::WindowDefinition& definition = window.definition;
    gtk_window_set_title(window.window, definition.title.c_str());
    // The label names the window to the window manager and to session tools.
    gtk_window_set_role(window.window, definition.label.c_str());
    gtk_window_set_decorated(window.window, definition.decorations);
    gtk_window_set_resizable(window.window, definition.resizable);
    gtk_window_set_deletable(window.window, definition.closable);
    gtk_window_set_keep_above(window.window, definition.always_on_top);
    gtk_window_set_skip_taskbar_hint(window.window, !definition.shown_in_taskbar);
    gtk_window_set_skip_pager_hint(window.window, !definition.shown_in_taskbar);
    gtk_window_set_accept_focus(window.window, definition.focusable);
    gtk_window_set_focus_on_map(window.window, definition.focused_when_first_shown);
    if (definition.centered) gtk_window_set_position(window.window, GTK_WIN_POS_CENTER);
    apply_size(window.window, GTK_WIDGET(window.view), definition);
    if (definition.transparent) make_transparent(GTK_WIDGET(window.window), window.view);
    if (icon) gtk_window_set_icon(window.window, pixbuf_from_rgba(*icon).get());
}

void connect_window_signals(ShellWindow& window) {
    const std::string message_signal = "script-message-with-reply-received::" + std::string(kTransportHandlerName);
    g_signal_connect(window.content.get(), message_signal.c_str(), G_CALLBACK(&on_page_message), &window);
    GtkWidget* widget = GTK_WIDGET(window.window);
    g_signal_connect(widget, "realize", G_CALLBACK(&apply_window_functions), &window);
    g_signal_connect(widget, "delete-event", G_CALLBACK(&on_delete_event), &window);
    g_signal_connect(widget, "destroy", G_CALLBACK(&on_destroy), &window);
    g_signal_connect(widget, "window-state-event", G_CALLBACK(&on_window_state), &window);
    gtk_widget_add_events(widget, GDK_VISIBILITY_NOTIFY_MASK);
    g_signal_connect(widget, "visibility-notify-event", G_CALLBACK(&on_visibility), &window);
    g_signal_connect(window.view, "button-press-event", G_CALLBACK(&on_button_press), &window);
    g_signal_connect(window.view, "button-release-event", G_CALLBACK(&on_button_release), &window);
    g_signal_connect(window.view, "motion-notify-event", G_CALLBACK(&on_pointer_motion), &window);
    g_signal_connect(window.view, "web-process-terminated", G_CALLBACK(&on_web_process_terminated), &window);
    g_signal_connect(window.view, "context-menu", G_CALLBACK(&on_context_menu), &window);
    g_signal_connect(window.view, "decide-policy", G_CALLBACK(&on_decide_policy), &window);
    g_signal_connect(window.view, "create", G_CALLBACK(&on_create), &window);
    g_signal_connect(window.view, "load-changed", G_CALLBACK(&on_load_changed), &window);
}

}  // namespace

GtkWindowShell::GtkWindowShell(GtkShellSettings settings, MainLoopQueue queue, std::unique_ptr<TrayService> tray,
                               std::unique_ptr<GlobalShortcutService> shortcuts)
    : settings_(std::move(settings)),
      queue_(std::move(queue)),
      requests_([queue = queue_](std::function<void()> work) { return queue.post(std::move(work)); }),
      tray_(std::move(tray)),
      shortcuts_(std::move(shortcuts)),
      web_context_(make_web_context(settings_.data_folder_name)) {
    const std::string scheme(kAppScheme);
    webkit_web_context_register_uri_scheme(web_context_.get(), scheme.c_str(), &tavra::shell::on_scheme_request, this,
                                           nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(web_context_.get()),
                                                          scheme.c_str());
    if (settings_.automation.allowed) {
        webkit_web_context_set_automation_allowed(web_context_.get(), TRUE);
        g_signal_connect(web_context_.get(), "automation-started", G_CALLBACK(&tavra::shell::on_automation_started),
                         this);
    }
}

GtkWindowShell::~GtkWindowShell() { shut_down(); }

void GtkWindowShell::on_automation_started(WebKitAutomationSession* session) {
    const ApplicationInfoHandle info(webkit_application_info_new());
    webkit_application_info_set_name(info.get(), settings_.automation.application_name.c_str());
    const auto& version = settings_.automation.version;
    webkit_application_info_set_version(info.get(), static_cast<guint64>(version.major),
                                        static_cast<guint64>(version.minor), static_cast<guint64>(version.patch));
    webkit_automation_session_set_application_info(session, info.get());
    g_signal_connect(session, "create-web-view", G_CALLBACK(&tavra::shell::on_automation_create_web_view), this);
}

WebKitWebView* GtkWindowShell::automation_view() {
    for (const app::WindowDefinition& definition : settings_.windows) {
        if (ShellWindow* window = find(definition.label)) return window->view;
    }
    return nullptr;
}

void GtkWindowShell::shut_down() {
    if (shutting_down_) return;
    shutting_down_ = true;
    queue_.close();
    // The web context may outlive the shell (a view still being finalized holds it): its handlers
    // must not reach a shell that is gone.
    g_signal_handlers_disconnect_by_data(web_context_.get(), this);
    while (!windows_.empty()) gtk_widget_destroy(GTK_WIDGET(windows_.begin()->second->window));
    shortcuts_.reset();
    tray_.reset();
}

ShellWindow* GtkWindowShell::find(std::string_view label) {
    const auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : found->second.get();
}

bool GtkWindowShell::has_window(std::string_view label) {
    const std::lock_guard lock(labels_mutex_);
    return labels_.contains(label);
}

void GtkWindowShell::carry_out(ShellWindow& window, WindowRequest request) {
    GtkWidget* widget = GTK_WIDGET(window.window);
    switch (request) {
        case WindowRequest::Unminimize:
            if (window.iconified) {
                gtk_window_deiconify(window.window);
                // The window manager reports the change later: a focus request right after this one
                // must already count the window as restored.
                window.iconified = false;
            }
            return;
        case WindowRequest::Show: gtk_widget_show(widget); return;
        case WindowRequest::Hide: gtk_widget_hide(widget); return;
        case WindowRequest::Focus: {
            if (!gtk_widget_get_visible(widget) || window.iconified || gtk_window_is_active(window.window)) return;
            // A timestamp from the server lets the window manager's focus-stealing rule pass us.
            GdkWindow* gdk_window = gtk_widget_get_window(widget);
            const guint32 time = gdk_window ? gdk_x11_get_server_time(gdk_window) : GDK_CURRENT_TIME;
            gtk_window_present_with_time(window.window, time);
            return;
        }
    }
}

Result<void, ShellError> GtkWindowShell::request(std::string_view label, WindowRequest request) {
    if (queue_.on_loop_thread()) {
        ShellWindow* window = find(label);
        if (!window) return ShellError::NoSuchWindow;
        carry_out(*window, request);
        return {};
    }
    const bool posted = queue_.post([this, label = std::string(label), request] {
        if (ShellWindow* window = find(label)) carry_out(*window, request);
    });
    if (!posted) return ShellError::EventLoopGone;
    return {};
}

Result<bool, ShellError> GtkWindowShell::is_visible(std::string_view label) {
    if (queue_.on_loop_thread()) {
        ShellWindow* window = find(label);
        if (!window) return ShellError::NoSuchWindow;
        return gtk_widget_get_visible(GTK_WIDGET(window->window)) != FALSE;
    }
    auto answer = std::make_shared<std::promise<Result<bool, ShellError>>>();
    auto future = answer->get_future();
    const bool posted = queue_.post([this, label = std::string(label), answer] {
        ShellWindow* window = find(label);
        answer->set_value(window ? Result<bool, ShellError>(gtk_widget_get_visible(GTK_WIDGET(window->window)) != FALSE)
                                 : Result<bool, ShellError>(ShellError::NoSuchWindow));
    });
    if (!posted) return ShellError::EventLoopGone;
    try {
        return future.get();
    } catch (const std::future_error&) {
        // The queue closed with the query still in it.
        return ShellError::RequestDropped;
    }
}

void GtkWindowShell::send_to_page(ShellWindow& window, const std::string& message) {
    const char* uri = webkit_web_view_get_uri(window.view);
    if (!uri || !is_app_page_url(uri)) return;
    // The message travels as an argument: no page script is ever built from data.
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "message", "s", message.c_str());
    webkit_web_view_call_async_javascript_function(window.view, "return globalThis.__tavraShellReceive(message);", -1,
                                                   g_variant_dict_end(&arguments), nullptr, nullptr, nullptr, nullptr,
                                                   nullptr);
}

void GtkWindowShell::deliver_event(std::string_view label, std::string_view event, const std::string& payload_json) {
    ShellWindow* window = find(label);
    if (!window) return;
    for (const EventDelivery& delivery : event_deliveries(window->page->subscriptions, event)) {
        send_to_page(*window,
                     write_callback_message(delivery.callback, write_event_payload(event, delivery.id, payload_json)));
    }
}

void GtkWindowShell::on_window_covered(ShellWindow& window, bool covered) {
    if (covered == window.covered) return;
    window.covered = covered;
    deliver_event(window.definition.label, kWindowCoveredEvent, covered ? "true" : "false");
}

void GtkWindowShell::check_for_update(const UpdaterCall& call, const PageReply& answer) {
    if (!settings_.updater) return answer.reject(std::string(kUpdateCheckFailedText));
    settings_.updater->check(call.timeout, [answer](Result<std::string, updater::UpdaterFailure> checked) {
        if (checked) {
            answer.resolve(std::move(*checked));
        } else {
            answer.reject(std::string(kUpdateCheckFailedText));
        }
    });
}

void GtkWindowShell::download_and_install(ShellWindow& window, const UpdaterCall& call, const PageReply& answer) {
    if (!settings_.updater) return answer.reject(std::string(kUpdateInstallFailedText));
    // Told in order on one worker; each message carries its place, and only the window that asked gets it.
    auto next_index = std::make_shared<std::uint64_t>(0);
    std::weak_ptr<PageSession> lease = window.page;
    auto progress = [this, next_index, lease, label = window.definition.label,
                     channel = call.channel](std::string message) {
        std::string payload = "{\"index\":" + std::to_string((*next_index)++) + ",\"message\":" + message + "}";
        static_cast<void>(queue_.post([this, lease, label, channel, payload = std::move(payload)] {
            ShellWindow* target = find(label);
            const auto session = lease.lock();
            if (target && session && target->page == session)
                send_to_page(*target, write_callback_message(channel, payload));
        }));
    };
    settings_.updater->download_and_install(call.rid, call.timeout, std::move(progress),
                                            [answer](Result<void, updater::UpdaterFailure> installed) {
                                                if (installed) {
                                                    answer.resolve("null");
                                                } else {
                                                    answer.reject(std::string(kUpdateInstallFailedText));
                                                }
                                            });
}

void GtkWindowShell::release_resource(const UpdaterCall& call, const PageReply& answer) {
    if (settings_.updater && settings_.updater->release(call.rid)) return answer.resolve("null");
    answer.reject(no_such_resource_text(call.rid));
}

Result<void, ShellError> GtkWindowShell::emit_to(std::string_view label, std::string_view event,
                                                 std::string payload_json) {
    if (!has_window(label)) return ShellError::NoSuchWindow;
    const bool done = queue_.run_or_post([this, label = std::string(label), event = std::string(event),
                                          payload = std::move(payload_json)] { deliver_event(label, event, payload); });
    if (!done) return ShellError::EventLoopGone;
    return {};
}

void GtkWindowShell::post_exit_request(std::optional<std::int32_t> code) {
    // Always through the queue: the hook then runs on its own, never inside a handler that asked.
    const bool posted = queue_.post([this, code] { settings_.on_exit_request(code); });
    if (!posted && code) {
        shut_down();
        std::_Exit(*code);
    }
}

Result<void, ShellError> GtkWindowShell::request_exit(std::int32_t code) {
    post_exit_request(code);
    return {};
}

Result<void, ShellError> GtkWindowShell::build_window(const app::WindowDefinition& definition) {
    if (!queue_.on_loop_thread()) return ShellError::NotOnEventLoop;
    if (find(definition.label)) return ShellError::WindowExists;
    auto scripts = page_start_scripts(definition.label, settings_.bridge_script);
    if (!scripts) return ShellError::WindowNotBuilt;

    auto window = std::make_unique<ShellWindow>();
    window->shell = this;
    window->definition = definition;
    window->content = make_user_content(*scripts);
    if (!window->content) return ShellError::WindowNotBuilt;
    WebKitWebView* sibling = windows_.empty() ? nullptr : windows_.begin()->second->view;
    GtkWidget* view = make_web_view(web_context_.get(), window->content.get(), settings_.automation.allowed,
                                    definition.painted_without_compositor, sibling);
    window->view = WEBKIT_WEB_VIEW(view);
    // The pages take no drops. Left to the engine, a dropped link is followed like a click, and a
    // dropped `javascript:` address runs in the page's own world, where the bridge is.
    gtk_drag_dest_unset(view);
    GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    window->window = GTK_WINDOW(widget);
    apply_window_properties(*window, settings_.window_icon);
    ShellWindow* raw = window.get();
    connect_window_signals(*raw);

    gtk_container_add(GTK_CONTAINER(widget), view);
    gtk_widget_show(view);
    // Logical pixels are GDK's own units.
    if (definition.position) {
        gtk_window_move(window->window, rounded(definition.position->x), rounded(definition.position->y));
    }

    {
        const std::lock_guard lock(labels_mutex_);
        labels_.insert(definition.label);
    }
    windows_.emplace(definition.label, std::move(window));
    webkit_web_view_load_uri(raw->view, app_page_url(definition.page).c_str());
    if (definition.visible_when_created) gtk_widget_show(widget);
    return {};
}

Result<std::optional<Monitor>, ShellError> GtkWindowShell::primary_monitor() {
    if (!queue_.on_loop_thread()) return ShellError::NotOnEventLoop;
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return ShellError::MonitorQueryFailed;
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) return std::optional<Monitor>();
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
    Monitor found;
    found.scale_factor = scale;
    found.work_area =
        WorkArea{area.x * scale, area.y * scale, static_cast<std::uint32_t>(std::max(0, area.width)) * scale,
                 static_cast<std::uint32_t>(std::max(0, area.height)) * scale};
    return std::optional<Monitor>(found);
}

Result<PhysicalSize, ShellError> GtkWindowShell::outer_size(std::string_view label) {
    if (!queue_.on_loop_thread()) return ShellError::NotOnEventLoop;
    ShellWindow* window = find(label);
    if (!window) return ShellError::NoSuchWindow;
    const int scale = window_scale(window->window);
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window->window));
    int width = 0;
    int height = 0;
    if (gdk_window && gtk_widget_get_mapped(GTK_WIDGET(window->window))) {
        GdkRectangle frame{};
        gdk_window_get_frame_extents(gdk_window, &frame);
        width = frame.width;
        height = frame.height;
    } else {
        // Not yet on screen: the size it will be shown at, which has no frame of its own since the
        // window manager adds one only on mapping.
        gtk_window_get_size(window->window, &width, &height);
    }
    return PhysicalSize{static_cast<std::uint32_t>(std::max(0, width) * scale),
                        static_cast<std::uint32_t>(std::max(0, height) * scale)};
}

Result<void, ShellError> GtkWindowShell::set_position(std::string_view label, PhysicalPosition position) {
    if (!queue_.on_loop_thread()) return ShellError::NotOnEventLoop;
    ShellWindow* window = find(label);
    if (!window) return ShellError::NoSuchWindow;
    const int scale = window_scale(window->window);
    gtk_window_move(window->window, position.x / scale, position.y / scale);
    return {};
}

void GtkWindowShell::on_window_event(ShellWindow& window, WindowEvent& event) {
    (void)window;
    for (const WindowEventHook& hook : settings_.window_event_hooks) hook(*this, event);
}

void GtkWindowShell::on_window_destroyed(ShellWindow& window) {
    const std::string label = window.definition.label;
    // Nothing may call back into the record once it is freed: the web view goes after this.
    g_signal_handlers_disconnect_by_data(window.content.get(), &window);
    g_signal_handlers_disconnect_by_data(window.view, &window);
    g_signal_handlers_disconnect_by_data(window.window, &window);
    {
        const std::lock_guard lock(labels_mutex_);
        labels_.erase(label);
    }
    windows_.erase(label);
    if (shutting_down_) return;
    WindowEvent event{label, WindowEventKind::Destroyed, false};
    for (const WindowEventHook& hook : settings_.window_event_hooks) hook(*this, event);
    if (windows_.empty()) post_exit_request(std::nullopt);
}

// The two windows' pages share one engine process, so both learn of its end at once: they are loaded
// again together, once, after both have heard.
void GtkWindowShell::on_web_process_terminated(ShellWindow& window, WebKitWebProcessTerminationReason reason) {
    window.page_gone = true;
    if (engine_restart_posted_ || shutting_down_) return;
    engine_restart_posted_ = queue_.post([this, reason] { load_ended_pages_again(reason); });
}

void GtkWindowShell::load_ended_pages_again(WebKitWebProcessTerminationReason reason) {
    engine_restart_posted_ = false;
    const bool again = take_engine_restart(engine_restarts_, std::chrono::steady_clock::now());
    const std::string cause = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "over its memory limit"
                              : reason == WEBKIT_WEB_PROCESS_CRASHED             ? "crashed"
                                                                                 : "was ended";
    core::log_line(core::LogLevel::Warning,
                   again ? "the pages' web engine process " + cause + "; the pages are loaded again"
                         : "the pages' web engine process " + cause + " again: " + std::to_string(kMaxEngineRestarts) +
                               " restarts in " + std::to_string(kEngineRestartSpan.count()) +
                               " minutes, the pages stay blank");
    for (const auto& [label, window] : windows_) {
        if (!window->page_gone) continue;
        window->page_gone = false;
        if (again) webkit_web_view_load_uri(window->view, app_page_url(window->definition.page).c_str());
    }
}

PageReply GtkWindowShell::reply_channel(ShellWindow& window, WebKitScriptMessageReply* reply) {
    PageSession& page = *window.page;
    const std::uint64_t id = page.next_reply++;
    page.pending.emplace(id, ScriptReplyHandle(webkit_script_message_reply_ref(reply)));
    std::weak_ptr<PageSession> lease = window.page;
    return PageReply([queue = queue_, lease = std::move(lease), id](PageAnswer answer) {
        // The page and its JavaScript values belong to the event loop's thread.
        static_cast<void>(queue.run_or_post([lease, id, text = write_bridge_answer(answer)] {
            const auto session = lease.lock();
            if (!session) return;
            const auto pending = session->pending.extract(id);
            if (pending.empty()) return;
            // The answer's text goes back as the reply's error message, which the shell's relay reads
            // as the answer: the engine carries that text as it is, while a value would be copied
            // through its own JavaScript context, whose string tables then take in the strings of
            // the context the value was made in. With answers arriving by the hundred while the
            // engine made and let go of its contexts, those tables broke and the program died.
            webkit_script_message_reply_return_error_message(pending.mapped().get(), text.c_str());
        }));
    });
}

void GtkWindowShell::start_dragging(ShellWindow& window) {
    PointerPress& press = window.last_press;
    if (!press.held || press.button < 1 || press.button > 5) return;
    // The request travels from the page on another channel than the pointer's events, so the
    // release may be on its way still: the server's word decides. A move started after the release
    // would stay on the pointer until the next click.
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window.window));
    if (!gdk_window) return;
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(gdk_window)));
    GdkModifierType state{};
    gdk_device_get_state(pointer, gdk_window, nullptr, &state);
    const auto button_mask = static_cast<unsigned>(GDK_BUTTON1_MASK) << (press.button - 1);
    if ((static_cast<unsigned>(state) & button_mask) == 0) return;
    // One press moves the window once; the window manager has the pointer until its release.
    press.held = false;
    gtk_window_begin_move_drag(window.window, static_cast<int>(press.button), rounded(press.root_x),
                               rounded(press.root_y), press.time);
}

void GtkWindowShell::toggle_maximize(ShellWindow& window) {
    if (!window.definition.resizable || !window.definition.maximizable) return;
    if (gtk_window_is_maximized(window.window)) {
        gtk_window_unmaximize(window.window);
    } else {
        gtk_window_maximize(window.window);
    }
}

void GtkWindowShell::on_page_message(ShellWindow& window, JSCValue* value, WebKitScriptMessageReply* reply) {
    PageReply answer = reply_channel(window, reply);
    if (!jsc_value_is_string(value)) {
        answer.reject(std::string(kMalformedMessageText));
        return;
    }
    // Only the shell's relay in the top frame reaches the handler (see page_script.hpp), so the top
    // frame's document is the sender.
    const char* uri = webkit_web_view_get_uri(window.view);
    const app::PageOrigin origin = uri && is_app_page_url(uri) ? app::PageOrigin::Application : app::PageOrigin::Remote;
    // Only the copy out of JavaScript happens here; the request is read on the reader's worker and
    // comes back to this thread in the order the pages sent their requests.
    const std::shared_ptr<gchar> text(jsc_value_to_string(value), vault::GFree{});
    if (!text) {
        answer.reject(std::string(kMalformedMessageText));
        return;
    }
    const auto handle = [this, label = window.definition.label, origin,
                         answer](Result<BridgeRequest, BridgeMessageError> request) {
        if (ShellWindow* caller = find(label)) on_page_request(*caller, origin, std::move(request), answer);
    };
    requests_.read(std::span<char>(text.get(), std::strlen(text.get())), text, handle);
}

void GtkWindowShell::on_page_request(ShellWindow& window, app::PageOrigin origin,
                                     Result<BridgeRequest, BridgeMessageError> request, const PageReply& answer) {
    const PageRequestSource source{settings_.grants, settings_.modules, window.definition.label, origin,
                                   window.page->subscriptions};
    const auto run_command = [this](PageCommandCall call) {
        return settings_.command_handler && settings_.command_handler(*this, std::move(call));
    };
    PageRoute route = route_page_request(source, std::move(request), answer, run_command);
    switch (route.effect) {
        case ShellEffect::None: break;
        case ShellEffect::HideWindow: carry_out(window, WindowRequest::Hide); break;
        case ShellEffect::StartDragging: start_dragging(window); break;
        case ShellEffect::ToggleMaximize: toggle_maximize(window); break;
        case ShellEffect::ExitApplication: post_exit_request(route.exit_code); break;
        case ShellEffect::RestartApplication: post_exit_request(kRestartExitCode); break;
        case ShellEffect::CheckForUpdate: check_for_update(route.updater, answer); break;
        case ShellEffect::DownloadAndInstallUpdate: download_and_install(window, route.updater, answer); break;
        case ShellEffect::ReleaseResource: release_resource(route.updater, answer); break;
    }
    if (!route.answer) return;
    if (route.answer->ok) {
        answer.resolve(std::move(route.answer->content));
    } else {
        answer.reject(std::move(route.answer->content));
    }
}

void GtkWindowShell::on_scheme_request(WebKitURISchemeRequest* request) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const char* path = webkit_uri_scheme_request_get_path(request);
    if (!uri || !path || !is_app_page_url(uri)) {
        finish_not_found(request);
        return;
    }
    auto served = app::serve_asset_request(settings_.assets, path);
    if (!served) {
        finish_not_found(request);
        return;
    }
    auto* bytes = new std::vector<std::uint8_t>(std::move(served->bytes));
    const vault::GBytesHandle body(g_bytes_new_with_free_func(
        bytes->data(), bytes->size(), [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); },
        bytes));
    const auto size = static_cast<gint64>(g_bytes_get_size(body.get()));
    const auto stream = vault::adopt_object(g_memory_input_stream_new_from_bytes(body.get()));
    const std::string content_type(served->content_type);
    const auto response = vault::adopt_object(webkit_uri_scheme_response_new(stream.get(), size));
    webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
    webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    const std::string policy(settings_.content_security_policy);
    soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace tavra::shell
