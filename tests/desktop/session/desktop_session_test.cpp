// The real program on a private X display with a window manager, a session bus and a keyring
// (scripts/with-desktop.sh): its windows as the X server sees them, its pages as the accessibility
// tree shows them, its tray menu as a notification area reaches it over D-Bus.

// GoogleTest and the simulator first: Xlib defines macros (None, Bool, Status) that their headers
// would trip over.
#include <gtest/gtest.h>

#include "simulator/service_simulator.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <atspi/atspi.h>
#include <gio/gio.h>
#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;

// Generous: a loaded machine may take seconds to start WebKit's processes. Only a fault waits it out.
constexpr auto kPatience = 45s;

bool eventually(const std::function<bool()>& condition) {
    const auto give_up = std::chrono::steady_clock::now() + kPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// --- the program as a child process ---

class Program {
public:
    Program() = default;
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    ~Program() {
        if (running()) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (!error_file_.empty()) std::remove(error_file_.c_str());
    }

    void start(const char* path = TAVRA_PROGRAM_PATH, const std::vector<std::string>& extra = {}) {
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
        const int spawned = posix_spawn(&pid_, path, &actions, nullptr, arguments.data(), environ);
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
bool is_program_name(std::string_view name) {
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
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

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

    // Presses the left button at (x, y) and moves up and to the left in small steps until `moved`
    // says so (a page still busy starting may take the first steps late), then lets go.
    void drag(int x, int y, const std::function<bool()>& moved) {
        XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
        XSync(display_, False);
        std::this_thread::sleep_for(100ms);
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XSync(display_, False);
        for (int step = 1; step <= 150 && !moved(); ++step) {
            XTestFakeMotionEvent(display_, -1, x - 3 * step, y - 2 * step, CurrentTime);
            XSync(display_, False);
            std::this_thread::sleep_for(30ms);
        }
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XSync(display_, False);
    }

    // Takes Control+Alt+Shift+Space for this connection, as another program holding it would.
    void grab_shortcut() {
        XGrabKey(display_, XKeysymToKeycode(display_, XK_space), ControlMask | Mod1Mask | ShiftMask,
                 DefaultRootWindow(display_), False, GrabModeAsync, GrabModeAsync);
        XSync(display_, False);
    }

private:
    Atom atom(const char* name) { return XInternAtom(display_, name, False); }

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
        XClassHint hint{};
        if (XGetClassHint(display_, window, &hint)) {
            const bool ours = hint.res_name && is_program_name(hint.res_name);
            if (hint.res_name) XFree(hint.res_name);
            if (hint.res_class) XFree(hint.res_class);
            const auto role = ours ? text_property(window, atom("WM_WINDOW_ROLE"), XA_STRING) : std::nullopt;
            XWindowAttributes attributes{};
            if (role && XGetWindowAttributes(display_, window, &attributes)) {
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
                found[entry.role] = entry;
            }
        }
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

// --- the tray as a notification area reaches it ---

struct MenuItem {
    std::int32_t id = 0;
    std::string label;
    bool enabled = true;
    bool separator = false;
};

class Tray {
public:
    Tray() : bus_(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {}
    ~Tray() {
        if (bus_) g_object_unref(bus_);
    }
    Tray(const Tray&) = delete;
    Tray& operator=(const Tray&) = delete;

    // The program owns its application identifier on the bus; the indicator lives on that connection.
    bool find_program() {
        GVariant* reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
                               g_variant_new("(s)", "com.quorvane.vorn.v2"));
        if (!reply) return false;
        const gchar* owner = nullptr;
        g_variant_get(reply, "(&s)", &owner);
        owner_ = owner;
        g_variant_unref(reply);
        return true;
    }

    std::optional<std::string> item_property(const char* name) {
        GVariant* reply = call(owner_.c_str(), kItemPath, "org.freedesktop.DBus.Properties", "Get",
                               g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
        if (!reply) return std::nullopt;
        GVariant* boxed = nullptr;
        g_variant_get(reply, "(v)", &boxed);
        std::string value =
            g_variant_is_of_type(boxed, G_VARIANT_TYPE_STRING) ? g_variant_get_string(boxed, nullptr) : "";
        g_variant_unref(boxed);
        g_variant_unref(reply);
        return value;
    }

    std::optional<std::vector<MenuItem>> menu() {
        GVariant* reply = call(owner_.c_str(), kMenuPath, "com.canonical.dbusmenu", "GetLayout",
                               g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
        if (!reply) return std::nullopt;
        std::vector<MenuItem> items;
        GVariant* layout = g_variant_get_child_value(reply, 1);
        GVariant* children = g_variant_get_child_value(layout, 2);
        for (gsize i = 0; i < g_variant_n_children(children); ++i) {
            GVariant* boxed = g_variant_get_child_value(children, i);
            GVariant* child = g_variant_get_variant(boxed);
            MenuItem item;
            GVariant* properties = nullptr;
            g_variant_get(child, "(i@a{sv}av)", &item.id, &properties, nullptr);
            const gchar* text = nullptr;
            if (g_variant_lookup(properties, "label", "&s", &text)) item.label = text;
            gboolean enabled = TRUE;
            if (g_variant_lookup(properties, "enabled", "b", &enabled)) item.enabled = enabled;
            const gchar* type = nullptr;
            item.separator = g_variant_lookup(properties, "type", "&s", &type) && std::string_view(type) == "separator";
            items.push_back(item);
            g_variant_unref(properties);
            g_variant_unref(child);
            g_variant_unref(boxed);
        }
        g_variant_unref(children);
        g_variant_unref(layout);
        g_variant_unref(reply);
        return items;
    }

    // What a click on the item in the notification area's menu sends.
    bool choose(std::string_view label) {
        const auto items = menu();
        if (!items) return false;
        for (const MenuItem& item : *items) {
            if (item.label != label) continue;
            GVariant* reply = call(owner_.c_str(), kMenuPath, "com.canonical.dbusmenu", "Event",
                                   g_variant_new("(isvu)", item.id, "clicked", g_variant_new_int32(0), 0U));
            if (!reply) return false;
            g_variant_unref(reply);
            return true;
        }
        return false;
    }

private:
    static constexpr const char* kItemPath = "/org/ayatana/NotificationItem/vorn_tray";
    static constexpr const char* kMenuPath = "/org/ayatana/NotificationItem/vorn_tray/Menu";

    GVariant* call(const char* destination, const char* path, const char* interface, const char* method,
                   GVariant* parameters) {
        if (!bus_) return nullptr;
        return g_dbus_connection_call_sync(bus_, destination, path, interface, method, parameters, nullptr,
                                           G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    }

    GDBusConnection* bus_;
    std::string owner_;
};

// --- pages as the accessibility tree shows them ---

struct Page {
    std::string uri;
    std::vector<std::string> landmarks;  // names of the document's landmarks, in order
};

std::string take_text(gchar* text) {
    std::string copy = text ? text : "";
    g_free(text);
    return copy;
}

void collect_landmarks(AtspiAccessible* node, std::vector<std::string>& names, int depth) {
    if (depth > 4) return;
    const int count = atspi_accessible_get_child_count(node, nullptr);
    for (int i = 0; i < count; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
        if (!child) continue;
        if (atspi_accessible_get_role(child, nullptr) == ATSPI_ROLE_LANDMARK) {
            names.push_back(take_text(atspi_accessible_get_name(child, nullptr)));
        }
        collect_landmarks(child, names, depth + 1);
        g_object_unref(child);
    }
}

std::optional<Page> find_document(AtspiAccessible* node, int depth) {
    if (atspi_accessible_get_role(node, nullptr) == ATSPI_ROLE_DOCUMENT_WEB) {
        Page page;
        if (AtspiDocument* document = atspi_accessible_get_document_iface(node)) {
            page.uri =
                take_text(atspi_document_get_document_attribute_value(document, const_cast<gchar*>("URI"), nullptr));
            g_object_unref(document);
        }
        collect_landmarks(node, page.landmarks, 0);
        return page;
    }
    if (depth > 6) return std::nullopt;
    std::optional<Page> found;
    const int count = atspi_accessible_get_child_count(node, nullptr);
    for (int i = 0; i < count && !found; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
        if (!child) continue;
        found = find_document(child, depth + 1);
        g_object_unref(child);
    }
    return found;
}

// The page of each of the program's windows, by window title.
std::map<std::string, Page> program_pages() {
    std::map<std::string, Page> pages;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    const int count = atspi_accessible_get_child_count(desktop, nullptr);
    for (int i = 0; i < count; ++i) {
        AtspiAccessible* application = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (!application) continue;
        atspi_accessible_clear_cache(application);
        if (is_program_name(take_text(atspi_accessible_get_name(application, nullptr)))) {
            const int frames = atspi_accessible_get_child_count(application, nullptr);
            for (int j = 0; j < frames; ++j) {
                AtspiAccessible* frame = atspi_accessible_get_child_at_index(application, j, nullptr);
                if (!frame) continue;
                if (auto page = find_document(frame, 0)) {
                    pages[take_text(atspi_accessible_get_name(frame, nullptr))] = std::move(*page);
                }
                g_object_unref(frame);
            }
        }
        g_object_unref(application);
    }
    g_object_unref(desktop);
    return pages;
}

AtspiAccessible* find_named(AtspiAccessible* node, AtspiRole role, std::string_view name, int depth) {
    if (atspi_accessible_get_role(node, nullptr) == role &&
        take_text(atspi_accessible_get_name(node, nullptr)) == name) {
        return static_cast<AtspiAccessible*>(g_object_ref(node));
    }
    if (depth > 12) return nullptr;
    AtspiAccessible* found = nullptr;
    const int count = atspi_accessible_get_child_count(node, nullptr);
    for (int i = 0; i < count && !found; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
        if (!child) continue;
        found = find_named(child, role, name, depth + 1);
        g_object_unref(child);
    }
    return found;
}

// Presses a button of the program's pages as assistive technology does; false when there is none.
bool press_button(std::string_view name) {
    bool pressed = false;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    const int count = atspi_accessible_get_child_count(desktop, nullptr);
    for (int i = 0; i < count && !pressed; ++i) {
        AtspiAccessible* application = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (!application) continue;
        if (is_program_name(take_text(atspi_accessible_get_name(application, nullptr)))) {
            atspi_accessible_clear_cache(application);
            if (AtspiAccessible* button = find_named(application, ATSPI_ROLE_PUSH_BUTTON, name, 0)) {
                if (AtspiAction* action = atspi_accessible_get_action_iface(button)) {
                    pressed = atspi_action_do_action(action, 0, nullptr);
                    g_object_unref(action);
                }
                g_object_unref(button);
            }
        }
        g_object_unref(application);
    }
    g_object_unref(desktop);
    return pressed;
}

// --- the cases ---

constexpr const char* kMainTitle = "Tavra Bot Desktop";
constexpr const char* kAvatarTitle = "Tavra Bot — acesso local";

class DesktopSession : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(display_.get(), nullptr) << "no X display: run under scripts/with-desktop.sh";
        // Once per process: the accessibility library cannot start again after it has been shut down.
        static const bool accessibility_ready = atspi_init() >= 0;
        ASSERT_TRUE(accessibility_ready);
    }

    // Starts the program and waits until both windows are shown and the tray menu is exported.
    void start_program(const char* path = TAVRA_PROGRAM_PATH) {
        program_.start(path);
        ASSERT_TRUE(eventually([&] {
            const auto windows = display_.program_windows();
            return windows.contains("main") && windows.at("main").viewable && windows.contains("avatar") &&
                   windows.at("avatar").viewable;
        })) << program_.standard_error();
        ASSERT_TRUE(eventually([&] { return tray_.find_program() && tray_.menu().has_value(); }));
    }

    bool main_viewable() {
        const auto windows = display_.program_windows();
        return windows.contains("main") && windows.at("main").viewable;
    }

    // The tray's quit ends the process with 0, whatever state its windows are in.
    void quit_through_tray() {
        ASSERT_TRUE(tray_.choose("Sair do Tavra Bot"));
        EXPECT_EQ(program_.exit_status(), 0);
    }

    XDisplay display_;
    Program program_;
    Tray tray_;
};

TEST_F(DesktopSession, StartsWithBothWindowsPlacedAndTheirPagesLoaded) {
    ASSERT_NO_FATAL_FAILURE(start_program());

    // The work area is the whole 1920x1080 screen: no panel reserves a part of it.
    XWindow main;
    XWindow avatar;
    ASSERT_TRUE(eventually([&] {
        const auto windows = display_.program_windows();
        main = windows.at("main");
        avatar = windows.at("avatar");
        return main.x == 1466 && avatar.y == 954;
    })) << "main at "
        << main.x << "," << main.y << "; avatar at " << avatar.x << "," << avatar.y;
    EXPECT_EQ(main.title, kMainTitle);
    EXPECT_EQ(std::tie(main.x, main.y, main.width, main.height), std::make_tuple(1466, 24, 430, 680));
    EXPECT_FALSE(main.has_state("_NET_WM_STATE_ABOVE"));
    EXPECT_FALSE(main.has_state("_NET_WM_STATE_SKIP_TASKBAR"));
    EXPECT_EQ(avatar.title, kAvatarTitle);
    EXPECT_EQ(std::tie(avatar.x, avatar.y, avatar.width, avatar.height), std::make_tuple(1806, 954, 96, 108));
    EXPECT_TRUE(avatar.has_state("_NET_WM_STATE_ABOVE"));
    EXPECT_TRUE(avatar.has_state("_NET_WM_STATE_SKIP_TASKBAR"));
    EXPECT_EQ(display_.program_windows().size(), 2U);

    // Each window shows its own view of the one embedded page.
    std::map<std::string, Page> pages;
    ASSERT_TRUE(eventually([&] {
        pages = program_pages();
        return pages.contains(kMainTitle) && !pages.at(kMainTitle).landmarks.empty() && pages.contains(kAvatarTitle) &&
               !pages.at(kAvatarTitle).landmarks.empty();
    }));
    EXPECT_EQ(pages.at(kMainTitle).uri, "tavra://localhost/index.html");
    EXPECT_EQ(pages.at(kMainTitle).landmarks.front(), "Tavra Bot Desktop");
    EXPECT_EQ(pages.at(kAvatarTitle).uri, "tavra://localhost/index.html");
    EXPECT_EQ(pages.at(kAvatarTitle).landmarks, std::vector<std::string>{"Acesso flutuante local do Tavra Bot"});

    quit_through_tray();
    EXPECT_EQ(program_.standard_error(), "");
}

TEST_F(DesktopSession, ClosingTheMainWindowHidesItAndTheProcessLivesOn) {
    ASSERT_NO_FATAL_FAILURE(start_program());
    display_.request_close(display_.program_windows().at("main").id);
    ASSERT_TRUE(eventually([&] { return !main_viewable(); }));
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(program_.running());
    EXPECT_TRUE(display_.program_windows().contains("main"));

    ASSERT_TRUE(tray_.choose("Abrir Tavra Bot"));
    EXPECT_TRUE(eventually([&] { return main_viewable(); }));

    // The avatar's close is not refused: it goes, and the process stays with the main window.
    display_.request_close(display_.program_windows().at("avatar").id);
    EXPECT_TRUE(eventually([&] { return !display_.program_windows().contains("avatar"); }));
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(program_.running());
    EXPECT_TRUE(main_viewable());
    quit_through_tray();
}

// The title bar's close button asks the shell, over the bridge, to hide the page's own window, an
// operation granted to the main page only.
TEST_F(DesktopSession, TheMainPagesCloseButtonHidesItsWindow) {
    ASSERT_NO_FATAL_FAILURE(start_program());
    ASSERT_TRUE(eventually([&] { return press_button("Fechar Tavra Bot"); }));
    EXPECT_TRUE(eventually([&] { return !main_viewable(); }));
    EXPECT_TRUE(program_.running());
    quit_through_tray();
}

TEST_F(DesktopSession, TrayIconCarriesItsMenuAndItsItemsReachTheMainWindow) {
    ASSERT_NO_FATAL_FAILURE(start_program());
    EXPECT_EQ(tray_.item_property("Id"), "vorn-tray");
    EXPECT_EQ(tray_.item_property("Title"), "Tavra Bot Desktop");
    const auto items = tray_.menu();
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 5U);
    EXPECT_EQ((*items)[0].label, "Abrir Tavra Bot");
    EXPECT_EQ((*items)[1].label, "Recolher Tavra Bot");
    EXPECT_EQ((*items)[2].label, "Atalho: ⌘/Ctrl + ⌥/Alt + Shift + Espaço");
    EXPECT_FALSE((*items)[2].enabled);
    EXPECT_TRUE((*items)[3].separator);
    EXPECT_EQ((*items)[4].label, "Sair do Tavra Bot");

    ASSERT_TRUE(tray_.choose("Recolher Tavra Bot"));
    EXPECT_TRUE(eventually([&] { return !main_viewable(); }));
    ASSERT_TRUE(tray_.choose("Abrir Tavra Bot"));
    EXPECT_TRUE(eventually([&] { return main_viewable(); }));
    ASSERT_TRUE(tray_.choose("Recolher Tavra Bot"));
    EXPECT_TRUE(eventually([&] { return !main_viewable(); }));
    // Quit while the main window is hidden still ends the process with 0.
    quit_through_tray();
}

// The avatar page asks the shell, over its bridge, to move its own window; the window manager then
// follows the pointer.
TEST_F(DesktopSession, DraggingTheAvatarMovesItsWindow) {
    ASSERT_NO_FATAL_FAILURE(start_program());
    ASSERT_TRUE(eventually([&] {
        const auto pages = program_pages();
        return pages.contains(kAvatarTitle) && !pages.at(kAvatarTitle).landmarks.empty();
    }));
    XWindow avatar;
    ASSERT_TRUE(eventually([&] {
        avatar = display_.program_windows().at("avatar");
        return avatar.y == 954;
    }));
    XWindow moved;
    const auto far_enough = [&] {
        moved = display_.program_windows().at("avatar");
        return moved.x < avatar.x - 90 && moved.y < avatar.y - 60;
    };
    display_.drag(avatar.x + avatar.width / 2, avatar.y + avatar.height / 2, far_enough);
    EXPECT_TRUE(far_enough()) << "avatar still at " << moved.x << "," << moved.y;
    quit_through_tray();
}

TEST_F(DesktopSession, TheGlobalShortcutTogglesTheMainWindow) {
    ASSERT_NO_FATAL_FAILURE(start_program());
    display_.press_shortcut();
    EXPECT_TRUE(eventually([&] { return !main_viewable(); }));
    display_.press_shortcut();
    EXPECT_TRUE(eventually([&] { return main_viewable(); }));
    quit_through_tray();
    EXPECT_EQ(program_.standard_error(), "");
}

TEST_F(DesktopSession, AShortcutHeldByAnotherProgramIsReportedAndTheProgramRuns) {
    display_.grab_shortcut();
    ASSERT_NO_FATAL_FAILURE(start_program());
    EXPECT_TRUE(eventually([&] { return !program_.standard_error().empty(); }));
    EXPECT_EQ(program_.standard_error(),
              "Vorn iniciou sem o atalho global (CommandOrControl+Alt+Shift+Space): a combinação já está em uso por "
              "outro programa\n");
    EXPECT_TRUE(main_viewable());
    quit_through_tray();
}

TEST_F(DesktopSession, ASecondLaunchHandsOverAndEndsWithZero) {
    ASSERT_NO_FATAL_FAILURE(start_program());
    Program second;
    ASSERT_NO_FATAL_FAILURE(second.start());
    EXPECT_EQ(second.exit_status(), 0);
    EXPECT_EQ(second.standard_error(), "");
    EXPECT_TRUE(program_.running());
    EXPECT_EQ(display_.program_windows().size(), 2U);
    quit_through_tray();
}

// The operating system opens a callback link by starting the program with the link as its only
// argument; the running process completes the login with it, once. The developer's build talks to
// the service simulator; the machine has no browser, so the login waits in its slot as "failed".
TEST_F(DesktopSession, ALinkFromASecondLaunchCompletesThePendingLogin) {
    tavra::simulator::ServiceSimulator simulator;
    ASSERT_EQ(setenv("TAVRA_SIMULATOR_PORT", std::to_string(simulator.port()).c_str(), 1), 0);
    ASSERT_NO_FATAL_FAILURE(start_program(TAVRA_SIMULATED_PROGRAM_PATH));
    ASSERT_TRUE(eventually([&] { return press_button("Entrar"); }));
    ASSERT_TRUE(eventually([&] { return press_button("Continuar e conectar"); }));
    std::optional<std::string> link;
    ASSERT_TRUE(eventually([&] { return (link = simulator.callback_link_for_latest()).has_value(); }));

    // A link with a further argument is no link: that launch only ends.
    Program with_extra;
    ASSERT_NO_FATAL_FAILURE(with_extra.start(TAVRA_SIMULATED_PROGRAM_PATH, {*link, "--again"}));
    EXPECT_EQ(with_extra.exit_status(), 0);
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(simulator.requests(tavra::simulator::kCompletePath).empty());
    Program with_link;
    ASSERT_NO_FATAL_FAILURE(with_link.start(TAVRA_SIMULATED_PROGRAM_PATH, {*link}));
    EXPECT_EQ(with_link.exit_status(), 0);
    EXPECT_EQ(with_link.standard_error(), "");

    EXPECT_TRUE(eventually([&] { return simulator.requests(tavra::simulator::kCompletePath).size() == 1; }));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(simulator.requests(tavra::simulator::kCompletePath).size(), 1U);
    EXPECT_TRUE(program_.running());
    EXPECT_EQ(display_.program_windows().size(), 2U);
    quit_through_tray();
}

}  // namespace
