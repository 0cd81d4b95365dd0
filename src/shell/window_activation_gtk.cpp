#include <chrono>
#include <future>
#include <memory>

#include "shell/callback_guard.hpp"
#include "shell/window_shell_gtk.hpp"

namespace tavra::shell {
namespace {

// Window managers answer within milliseconds; the grace is long for a loaded machine, and only a
// window manager that refuses the focus makes anyone wait it out.
constexpr guint kActivationGraceMs = 5000;

using ActiveAnswer = std::promise<Result<bool, ShellError>>;

// One wait on the event loop, answered once: by the window turning active, by the grace running
// out, or by the window going away, whichever comes first.
struct ActivationWait {
    GtkWindow* window = nullptr;  // null once gone
    std::shared_ptr<ActiveAnswer> answer;
    gulong handler = 0;
    guint timeout = 0;
};

void on_window_gone(gpointer data, GObject*) noexcept;

void finish(ActivationWait* wait, bool active) noexcept {
    if (wait->window) {
        g_signal_handler_disconnect(wait->window, wait->handler);
        g_object_weak_unref(G_OBJECT(wait->window), &on_window_gone, wait);
    }
    if (wait->timeout) g_source_remove(wait->timeout);
    run_guarded([&] { wait->answer->set_value(active); });
    delete wait;
}

// The window's signal handlers went with it.
void on_window_gone(gpointer data, GObject*) noexcept {
    auto* wait = static_cast<ActivationWait*>(data);
    wait->window = nullptr;
    finish(wait, false);
}

void on_active_changed(GObject* window, GParamSpec*, gpointer data) noexcept {
    if (gtk_window_is_active(GTK_WINDOW(window))) finish(static_cast<ActivationWait*>(data), true);
}

gboolean on_grace_over(gpointer data) noexcept {
    auto* wait = static_cast<ActivationWait*>(data);
    wait->timeout = 0;  // removed by returning
    finish(wait, false);
    return G_SOURCE_REMOVE;
}

void watch_activation(GtkWindow* window, std::shared_ptr<ActiveAnswer> answer) {
    auto* wait = new ActivationWait{window, std::move(answer), 0, 0};
    wait->handler = g_signal_connect(window, "notify::is-active", G_CALLBACK(&on_active_changed), wait);
    g_object_weak_ref(G_OBJECT(window), &on_window_gone, wait);
    wait->timeout = g_timeout_add(kActivationGraceMs, &on_grace_over, wait);
}

}  // namespace

Result<bool, ShellError> GtkWindowShell::wait_until_active(std::string_view label) {
    if (queue_.on_loop_thread()) {
        ShellWindow* window = find(label);
        if (!window) return ShellError::NoSuchWindow;
        return gtk_window_is_active(window->window) != FALSE;
    }
    auto answer = std::make_shared<ActiveAnswer>();
    auto future = answer->get_future();
    const bool posted = queue_.post([this, label = std::string(label), answer] {
        ShellWindow* window = find(label);
        if (!window) return answer->set_value(ShellError::NoSuchWindow);
        const bool active = gtk_window_is_active(window->window) != FALSE;
        if (active || !gtk_widget_get_visible(GTK_WIDGET(window->window))) return answer->set_value(active);
        watch_activation(window->window, answer);
    });
    if (!posted) return ShellError::EventLoopGone;
    try {
        return future.get();
    } catch (const std::future_error&) {
        // The queue closed with the wait still in it.
        return ShellError::RequestDropped;
    }
}

}  // namespace tavra::shell
