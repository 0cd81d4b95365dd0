#pragma once

// The real program on a private X display (scripts/with-desktop.sh), as the desktop tests reach it:
// the program as a child process, its windows as the X server sees them, its tray menu as a
// notification area reaches it over D-Bus.
//
// Include it after GoogleTest and the project's own headers: Xlib defines macros (None, Bool,
// Status) that their headers would trip over.

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "secure_vault/glib_handle.hpp"
#include "support/session/child_processes.hpp"
#include "support/session/status_notifier_watcher.hpp"

extern char** environ;

namespace tavra::desktop_session {

using namespace std::chrono_literals;

// Generous: a loaded machine may take seconds to start WebKit's processes. Only a fault waits it out.
constexpr auto kPatience = 45s;
// One call into the program (D-Bus, accessibility): a busy program answers late, a stuck one never.
constexpr auto kCallPatience = 20s;

// `patience`: longer where the condition waits on something that has a longer limit of its own.
inline bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds patience = kPatience) {
    const auto give_up = std::chrono::steady_clock::now() + patience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// --- the desktop's browser ---

// The addresses the desktop's default browser was asked to open, oldest first. Under
// scripts/with-keyring.sh that browser is a recorder of the session's own (no real browser ever
// starts), writing one address a line to $TAVRA_TEST_BROWSER_LOG; nothing when there is none.
inline std::vector<std::string> opened_in_browser() {
    std::vector<std::string> addresses;
    const char* log = std::getenv("TAVRA_TEST_BROWSER_LOG");
    if (!log) return addresses;
    std::ifstream file(log, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    // A line is whole once its end is written.
    std::string line;
    for (const char c : text.str()) {
        if (c != '\n') {
            line += c;
            continue;
        }
        addresses.push_back(line);
        line.clear();
    }
    return addresses;
}

// A process stopped until resumed, as one that hangs is: whatever is asked of it waits. Nothing is
// stopped for a pid of 0 or less.
class StoppedProcess {
public:
    explicit StoppedProcess(pid_t pid) : pid_(pid), stopped_(pid > 0 && kill(pid, SIGSTOP) == 0) {}
    ~StoppedProcess() { resume(); }
    StoppedProcess(const StoppedProcess&) = delete;
    StoppedProcess& operator=(const StoppedProcess&) = delete;

    [[nodiscard]] bool stopped() const { return stopped_; }

    void resume() {
        if (stopped_) kill(pid_, SIGCONT);
        stopped_ = false;
    }

private:
    pid_t pid_ = 0;
    bool stopped_ = false;
};

// --- the program as a child process ---

class Program {
public:
    Program() = default;
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    ~Program() { stop(); }

    // Ends the process if it still runs and forgets it: `start` may then run a program again.
    void stop() {
        if (running()) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
        status_.reset();
        if (!error_file_.empty()) std::remove(error_file_.c_str());
        error_file_.clear();
    }

    // Starts `path` with the arguments, in this process's environment with `variables` ("NAME=value")
    // set on top; a bare "NAME" leaves that variable out.
    void start(const char* path, const std::vector<std::string>& extra = {},
               const std::vector<std::string>& variables = {}) {
        stop();
        char name[] = "/tmp/tavra-session-stderr-XXXXXX";
        const int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        close(fd);
        error_file_ = name;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, error_file_.c_str(), O_WRONLY | O_TRUNC, 0);
        std::vector<char*> arguments{const_cast<char*>(path)};
        for (const std::string& argument : extra) arguments.push_back(const_cast<char*>(argument.c_str()));
        arguments.push_back(nullptr);
        std::vector<char*> environment;
        for (char** entry = environ; *entry; ++entry) {
            const std::string_view key(*entry, std::strcspn(*entry, "="));
            const bool replaced = std::any_of(variables.begin(), variables.end(), [&](const std::string& variable) {
                return variable.starts_with(key) && (variable.size() == key.size() || variable[key.size()] == '=');
            });
            if (!replaced) environment.push_back(*entry);
        }
        for (const std::string& variable : variables) {
            if (variable.find('=') != std::string::npos) environment.push_back(const_cast<char*>(variable.c_str()));
        }
        environment.push_back(nullptr);
        const int spawned = posix_spawn(&pid_, path, &actions, nullptr, arguments.data(), environment.data());
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(spawned, 0);
    }

    [[nodiscard]] bool running() {
        if (pid_ <= 0 || status_) return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = status;
            return false;
        }
        return true;
    }

    // The exit status once the process has ended by itself, or nothing after waiting it out.
    std::optional<int> exit_status() {
        if (!eventually([&] { return !running(); }) || !status_) return std::nullopt;
        return WIFEXITED(*status_) ? std::optional(WEXITSTATUS(*status_)) : std::optional(-WTERMSIG(*status_));
    }

    [[nodiscard]] pid_t pid() const { return pid_; }

    // The running program's children named as the web engine's helper processes are.
    [[nodiscard]] std::vector<pid_t> engine_helpers() const {
        std::vector<pid_t> helpers = children_of(pid_);
        std::erase_if(helpers, [](pid_t child) { return !process_name(child).starts_with("WebKit"); });
        return helpers;
    }

    // What the program wrote to standard error, all of it.
    [[nodiscard]] std::string standard_error() const {
        std::ifstream file(error_file_);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::string error_file_;
};

// The program and its developer's build against the service simulator.
inline bool is_program_name(std::string_view name) {
    return name == "tavra-bot-desktop" || name == "tavra-bot-desktop-simulated";
}

// --- windows as the X server sees them ---

struct XWindow {
    ::Window id = 0;
    std::string role;  // the window's label
    std::string title;
    bool viewable = false;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::vector<std::string> states;  // _NET_WM_STATE

    [[nodiscard]] bool has_state(std::string_view state) const {
        return std::find(states.begin(), states.end(), state) != states.end();
    }
};

// Windows come and go while the tree is read: a request about one that just went is no failure.
inline int ignore_x_error(Display*, XErrorEvent*) { return 0; }

class XDisplay {
public:
    XDisplay() : display_(XOpenDisplay(nullptr)) { XSetErrorHandler(&ignore_x_error); }
    ~XDisplay() {
        if (display_) XCloseDisplay(display_);
    }
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    [[nodiscard]] Display* get() const { return display_; }

    // The program's windows that carry a label, by label.
    std::map<std::string, XWindow> program_windows() {
        std::map<std::string, XWindow> found;
        collect(DefaultRootWindow(display_), found);
        return found;
    }

    // One of the program's labelled windows read by its id, without walking the tree: the window
    // manager moves a window between its frame and the root as it is hidden and shown again, and a
    // walk at that moment finds it nowhere.
    std::optional<XWindow> program_window(::Window window) {
        XClassHint hint{};
        if (!XGetClassHint(display_, window, &hint)) return std::nullopt;
        const bool ours = hint.res_name && is_program_name(hint.res_name);
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
        const auto role = ours ? text_property(window, atom("WM_WINDOW_ROLE"), XA_STRING) : std::nullopt;
        XWindowAttributes attributes{};
        if (!role || !XGetWindowAttributes(display_, window, &attributes)) return std::nullopt;
        XWindow entry;
        entry.id = window;
        entry.role = *role;
        entry.title = text_property(window, atom("_NET_WM_NAME"), atom("UTF8_STRING")).value_or("");
        entry.viewable = attributes.map_state == IsViewable;
        ::Window child = 0;
        XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &entry.x, &entry.y, &child);
        entry.width = attributes.width;
        entry.height = attributes.height;
        entry.states = atom_list(window, atom("_NET_WM_STATE"));
        return entry;
    }

    // What a close button, Alt+F4 or a taskbar's close does: asks the window manager to close it.
    void request_close(::Window window) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = atom("_NET_CLOSE_WINDOW");
        event.xclient.format = 32;
        event.xclient.data.l[0] = CurrentTime;
        event.xclient.data.l[1] = 2;
        XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
        XFlush(display_);
    }

    void press_shortcut() {
        const KeySym keys[] = {XK_Control_L, XK_Alt_L, XK_Shift_L, XK_space};
        for (KeySym key : keys) XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), True, CurrentTime);
        for (auto key = std::rbegin(keys); key != std::rend(keys); ++key) {
            XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, *key), False, CurrentTime);
        }
        XSync(display_, False);
    }

    // Presses the left button at (x, y) and moves the pointer in steps of (step_x, step_y) until
    // `moved` says so or patience runs out, then lets go. A busy program may begin the window's move
    // long after the press, from wherever the pointer is by then, and the window manager moves the
    // window only by the pointer's motion after that: the pointer goes back and forth by the press
    // (three steps away, then one) until `started` says the window has begun to follow, and only then
    // travels on.
    void drag(int x, int y, int step_x, int step_y, const std::function<bool()>& started,
              const std::function<bool()>& moved) {
        move_pointer(x, y);
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XSync(display_, False);
        const auto give_up = std::chrono::steady_clock::now() + kPatience;
        const auto patient = [&] { return std::chrono::steady_clock::now() < give_up; };
        for (int wiggle = 0; !started() && patient(); ++wiggle) {
            const int reach = wiggle % 2 == 0 ? 3 : 1;
            move_pointer(x + reach * step_x, y + reach * step_y);
        }
        for (int step = 2; !moved() && patient(); ++step) move_pointer(x + step * step_x, y + step * step_y);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XSync(display_, False);
    }

    // Presses and releases the left button at (x, y), `count` times in a row: 2 is a double press.
    void click(int x, int y, int count = 1) {
        XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
        for (int i = 0; i < count; ++i) {
            XTestFakeButtonEvent(display_, 1, True, CurrentTime);
            XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        }
        XSync(display_, False);
    }

    // The whole screen as the X server shows it, as a PNG file; false when it could not be read or written.
    bool save_screen_png(const std::string& path) {
        const ::Window root = DefaultRootWindow(display_);
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display_, root, &attributes)) return false;
        XImage* image = XGetImage(display_, root, 0, 0, static_cast<unsigned>(attributes.width),
                                  static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
        if (!image) return false;
        std::vector<unsigned char> rgb;
        rgb.reserve(static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height) * 3);
        for (int y = 0; y < image->height; ++y) {
            for (int x = 0; x < image->width; ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                rgb.push_back(static_cast<unsigned char>((pixel & image->red_mask) >> 16));
                rgb.push_back(static_cast<unsigned char>((pixel & image->green_mask) >> 8));
                rgb.push_back(static_cast<unsigned char>(pixel & image->blue_mask));
            }
        }
        png_image png{};
        png.version = PNG_IMAGE_VERSION;
        png.width = static_cast<png_uint_32>(image->width);
        png.height = static_cast<png_uint_32>(image->height);
        png.format = PNG_FORMAT_RGB;
        XDestroyImage(image);
        const bool written = png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
        png_image_free(&png);
        return written;
    }

    // Asks the window manager to move and size a window, as a program may: the window manager
    // holds it to the size hints the window gives.
    void move_resize(::Window window, int x, int y, int width, int height) {
        XMoveResizeWindow(display_, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XFlush(display_);
    }

    // What a window's minimise button does: asks the window manager to iconify it.
    void request_minimise(::Window window) {
        XIconifyWindow(display_, window, DefaultScreen(display_));
        XFlush(display_);
    }

    // Another program's window, as large as `window` and over it; destroyed with `remove_cover`. No
    // window manager places it elsewhere: it lies exactly there, above everything.
    ::Window cover(const XWindow& window) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = BlackPixel(display_, DefaultScreen(display_));
        const ::Window cover =
            XCreateWindow(display_, DefaultRootWindow(display_), window.x, window.y,
                          static_cast<unsigned>(window.width), static_cast<unsigned>(window.height), 0, CopyFromParent,
                          InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised(display_, cover);
        XFlush(display_);
        return cover;
    }

    void remove_cover(::Window cover) {
        XDestroyWindow(display_, cover);
        XFlush(display_);
    }

    // Takes Control+Alt+Shift+Space for this connection, as another program holding it would.
    void grab_shortcut() {
        XGrabKey(display_, XKeysymToKeycode(display_, XK_space), ControlMask | Mod1Mask | ShiftMask,
                 DefaultRootWindow(display_), False, GrabModeAsync, GrabModeAsync);
        XSync(display_, False);
    }

private:
    Atom atom(const char* name) { return XInternAtom(display_, name, False); }

    void move_pointer(int x, int y) {
        XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
        XSync(display_, False);
        std::this_thread::sleep_for(30ms);
    }

    std::optional<std::string> text_property(::Window window, Atom property, Atom type) {
        Atom actual = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, window, property, 0, 4096, False, type, &actual, &format, &count, &after,
                               &data) != Success ||
            !data) {
            return std::nullopt;
        }
        std::string text(reinterpret_cast<char*>(data), count);
        XFree(data);
        return text;
    }

    std::vector<std::string> atom_list(::Window window, Atom property) {
        Atom actual = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        std::vector<std::string> names;
        if (XGetWindowProperty(display_, window, property, 0, 64, False, XA_ATOM, &actual, &format, &count, &after,
                               &data) != Success ||
            !data) {
            return names;
        }
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            if (char* name = XGetAtomName(display_, atoms[i])) {
                names.emplace_back(name);
                XFree(name);
            }
        }
        XFree(data);
        return names;
    }

    void collect(::Window window, std::map<std::string, XWindow>& found) {
        if (auto entry = program_window(window)) found[entry->role] = std::move(*entry);
        ::Window root = 0;
        ::Window parent = 0;
        ::Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, window, &root, &parent, &children, &count)) return;
        for (unsigned i = 0; i < count; ++i) collect(children[i], found);
        if (children) XFree(children);
    }

    Display* display_;
};

// Both of the program's windows are there and shown.
inline bool both_windows_shown(XDisplay& display) {
    const auto windows = display.program_windows();
    return windows.contains("main") && windows.at("main").viewable && windows.contains("avatar") &&
           windows.at("avatar").viewable;
}

// --- the tray as a notification area reaches it ---

struct MenuItem {
    std::int32_t id = 0;
    std::string label;
    bool enabled = true;
    bool separator = false;
};

using Variant = vault::GVariantHandle;

// A tray host: its own StatusNotifierWatcher takes the program's registration, and the host reads
// the item and its menu where the registration says they are, and clicks them.
class Tray {
public:
    enum class Watcher : std::uint8_t { Now, Later };

    // On the session bus, or on the bus at `bus_address` when the program runs on another one.
    explicit Tray(Watcher start = Watcher::Now, std::string bus_address = {})
        : bus_(bus_address.empty() ? vault::adopt_object(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr))
                                   : new_session_connection(bus_address)),
          bus_address_(std::move(bus_address)) {
        if (start == Watcher::Now) start_watcher();
    }

    // Returns once the watcher owns its name: a program started next registers at its own start. A
    // watcher that runs already leaves the bus first, as one that restarts does.
    void start_watcher(WatcherExport exports = WatcherExport::WithItsName) {
        watcher_.reset();
        watcher_ = std::make_unique<StatusNotifierWatcher>(bus_address_, exports);
        EXPECT_TRUE(eventually([&] { return watcher_->serving(); })) << "the tray's watcher never got its name";
    }

    // The watcher started last; only while one runs.
    [[nodiscard]] const StatusNotifierWatcher& watcher() const { return *watcher_; }

    // The program's item has registered, and its menu is where the item says.
    bool find_program() {
        if (!watcher_ || watcher_->items().empty()) return false;
        item_ = watcher_->items().front();
        const Variant menu = item_property("Menu");
        if (!menu || !g_variant_is_of_type(menu.get(), G_VARIANT_TYPE_OBJECT_PATH)) return false;
        menu_path_ = g_variant_get_string(menu.get(), nullptr);
        return true;
    }

    Variant item_property(const char* name) {
        Variant reply(call(item_.service.c_str(), item_.path.c_str(), "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.kde.StatusNotifierItem", name)));
        if (!reply) return nullptr;
        GVariant* value = nullptr;
        g_variant_get(reply.get(), "(v)", &value);
        return Variant(value);
    }

    // What a click on the icon sends: Activate (primary), SecondaryActivate, ContextMenu.
    bool click(const char* method) {
        Variant reply(call(item_.service.c_str(), item_.path.c_str(), "org.kde.StatusNotifierItem", method,
                           g_variant_new("(ii)", 0, 0)));
        return reply != nullptr;
    }

    std::optional<std::vector<MenuItem>> menu() {
        if (menu_path_.empty()) return std::nullopt;
        Variant reply(call(item_.service.c_str(), menu_path_.c_str(), "com.canonical.dbusmenu", "GetLayout",
                           g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0))));
        if (!reply) return std::nullopt;
        std::vector<MenuItem> items;
        const Variant layout(g_variant_get_child_value(reply.get(), 1));
        const Variant children(g_variant_get_child_value(layout.get(), 2));
        for (gsize i = 0; i < g_variant_n_children(children.get()); ++i) {
            const Variant boxed(g_variant_get_child_value(children.get(), i));
            const Variant child(g_variant_get_variant(boxed.get()));
            MenuItem item;
            GVariant* raw_properties = nullptr;
            g_variant_get(child.get(), "(i@a{sv}av)", &item.id, &raw_properties, nullptr);
            const Variant properties(raw_properties);
            const gchar* text = nullptr;
            if (g_variant_lookup(properties.get(), "label", "&s", &text)) item.label = text;
            gboolean enabled = TRUE;
            if (g_variant_lookup(properties.get(), "enabled", "b", &enabled)) item.enabled = enabled;
            const gchar* type = nullptr;
            item.separator =
                g_variant_lookup(properties.get(), "type", "&s", &type) && std::string_view(type) == "separator";
            items.push_back(item);
        }
        return items;
    }

    // What a click on the item in the notification area's menu sends.
    bool choose(std::string_view label) {
        const auto items = menu();
        if (!items) return false;
        for (const MenuItem& item : *items) {
            if (item.label != label) continue;
            const Variant reply(call(item_.service.c_str(), menu_path_.c_str(), "com.canonical.dbusmenu", "Event",
                                     g_variant_new("(isvu)", item.id, "clicked", g_variant_new_int32(0), 0U)));
            return reply != nullptr;
        }
        return false;
    }

private:
    Variant call(const char* destination, const char* path, const char* interface, const char* method,
                 GVariant* parameters) {
        if (!bus_) return nullptr;
        return Variant(g_dbus_connection_call_sync(
            bus_.get(), destination, path, interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE,
            static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(kCallPatience).count()), nullptr,
            nullptr));
    }

    vault::GObjectHandle<GDBusConnection> bus_;
    std::string bus_address_;
    std::unique_ptr<StatusNotifierWatcher> watcher_;
    RegisteredItem item_;
    std::string menu_path_;
};

// Waits until the program has started: both windows shown, its tray item registered with the menu
// exported.
inline bool wait_until_started(XDisplay& display, Tray& tray) {
    return eventually([&] { return both_windows_shown(display); }) &&
           eventually([&] { return tray.find_program() && tray.menu().has_value(); });
}

}  // namespace tavra::desktop_session
