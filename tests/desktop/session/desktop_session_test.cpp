// The real program on a private X display with a window manager, a session bus and a keyring
// (scripts/with-desktop.sh): its windows as the X server sees them, its pages as the accessibility
// tree shows them, its tray menu as a notification area reaches it over D-Bus.

// GoogleTest and the simulator first: Xlib defines macros (None, Bool, Status) that their headers
// would trip over.
#include <gtest/gtest.h>

#include "simulator/service_simulator.hpp"

#include "desktop/session/session_support.hpp"

#include <atspi/atspi.h>

#include <tuple>

namespace {

using namespace std::chrono_literals;
using namespace tavra::desktop_session;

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

// Hands the first button of the program's pages with that name to `use`; false when there is none
// or `use` says so.
bool with_button(std::string_view name, const std::function<bool(AtspiAccessible*)>& use) {
    bool used = false;
    bool found = false;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    const int count = atspi_accessible_get_child_count(desktop, nullptr);
    for (int i = 0; i < count && !found; ++i) {
        AtspiAccessible* application = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (!application) continue;
        if (is_program_name(take_text(atspi_accessible_get_name(application, nullptr)))) {
            atspi_accessible_clear_cache(application);
            if (AtspiAccessible* button = find_named(application, ATSPI_ROLE_PUSH_BUTTON, name, 0)) {
                found = true;
                used = use(button);
                g_object_unref(button);
            }
        }
        g_object_unref(application);
    }
    g_object_unref(desktop);
    return used;
}

// Presses a button of the program's pages as assistive technology does; false when there is none.
bool press_button(std::string_view name) {
    return with_button(name, [](AtspiAccessible* button) {
        bool pressed = false;
        if (AtspiAction* action = atspi_accessible_get_action_iface(button)) {
            pressed = atspi_action_do_action(action, 0, nullptr);
            g_object_unref(action);
        }
        return pressed;
    });
}

struct ScreenBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Where a button of the program's pages lies on the screen; nothing when there is no such button.
std::optional<ScreenBox> button_box(std::string_view name) {
    std::optional<ScreenBox> box;
    with_button(name, [&](AtspiAccessible* button) {
        if (AtspiComponent* component = atspi_accessible_get_component_iface(button)) {
            if (AtspiRect* rect = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr)) {
                if (rect->width > 0 && rect->height > 0) box = ScreenBox{rect->x, rect->y, rect->width, rect->height};
                g_free(rect);
            }
            g_object_unref(component);
        }
        return box.has_value();
    });
    return box;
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
        ASSERT_TRUE(wait_until_started(display_, tray_)) << program_.standard_error();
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

// The main window has no frame: its page's title bar is where a person takes hold of it.
class MainTitleBar : public DesktopSession {
protected:
    // Starts the program and waits until the main page shows and the window has its place.
    void start_with_main_page() {
        ASSERT_NO_FATAL_FAILURE(start_program());
        ASSERT_TRUE(eventually([&] {
            const auto pages = program_pages();
            return pages.contains(kMainTitle) && !pages.at(kMainTitle).landmarks.empty();
        }));
        ASSERT_TRUE(eventually([&] {
            main_ = display_.program_windows().at("main");
            return main_.x == 1466;
        }));
    }

    bool maximised() {
        const XWindow window = display_.program_windows().at("main");
        return window.has_state("_NET_WM_STATE_MAXIMIZED_VERT") && window.has_state("_NET_WM_STATE_MAXIMIZED_HORZ");
    }

    XWindow main_;
};

// A press on the window's name, inside the marked title bar, hands the window to the window manager.
TEST_F(MainTitleBar, DraggingItMovesTheWindow) {
    ASSERT_NO_FATAL_FAILURE(start_with_main_page());
    XWindow moved;
    const auto taken = [&] {
        moved = display_.program_windows().at("main");
        return moved.x != main_.x || moved.y != main_.y;
    };
    const auto far_enough = [&] {
        moved = display_.program_windows().at("main");
        return moved.x < main_.x - 90 && moved.y > main_.y + 60;
    };
    display_.drag_taken_window(main_.x + 110, main_.y + 24, -3, 2, taken, far_enough);
    EXPECT_TRUE(far_enough()) << "main window still at " << moved.x << "," << moved.y;
    EXPECT_FALSE(maximised());
    quit_through_tray();
}

TEST_F(MainTitleBar, ItsButtonsStillActAsButtons) {
    ASSERT_NO_FATAL_FAILURE(start_with_main_page());
    std::optional<ScreenBox> collapse;
    ASSERT_TRUE(eventually([&] { return (collapse = button_box("Recolher Tavra Bot")).has_value(); }));
    display_.click(collapse->x + collapse->width / 2, collapse->y + collapse->height / 2);
    EXPECT_TRUE(eventually([&] { return !main_viewable(); }));
    quit_through_tray();
}

// Each double press lands on another spot of the bar, so that the page counts it afresh.
TEST_F(MainTitleBar, ADoublePressMaximisesAndTheNextRestores) {
    ASSERT_NO_FATAL_FAILURE(start_with_main_page());
    display_.click(main_.x + 110, main_.y + 24, 2);
    ASSERT_TRUE(eventually([&] { return maximised(); }));
    XWindow large;
    ASSERT_TRUE(eventually([&] {
        large = display_.program_windows().at("main");
        return large.width > main_.width && large.height > main_.height;
    }));

    display_.click(large.x + 300, large.y + 16, 2);
    EXPECT_TRUE(eventually([&] { return !maximised(); }));
    EXPECT_TRUE(eventually([&] {
        const XWindow restored = display_.program_windows().at("main");
        return restored.width == main_.width && restored.height == main_.height;
    }));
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
    ASSERT_NO_FATAL_FAILURE(second.start(TAVRA_PROGRAM_PATH));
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
