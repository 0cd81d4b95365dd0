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

// A button of the program's pages by its name, or null when there is none (yet).
AtspiAccessible* find_button(std::string_view name) {
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop) return nullptr;
    AtspiAccessible* button = nullptr;
    const int count = atspi_accessible_get_child_count(desktop, nullptr);
    for (int i = 0; i < count && !button; ++i) {
        AtspiAccessible* application = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (!application) continue;
        if (is_program_name(take_text(atspi_accessible_get_name(application, nullptr)))) {
            atspi_accessible_clear_cache(application);
            button = find_named(application, ATSPI_ROLE_PUSH_BUTTON, name, 0);
        }
        g_object_unref(application);
    }
    g_object_unref(desktop);
    return button;
}

bool has_button(std::string_view name) {
    AtspiAccessible* button = find_button(name);
    if (button) g_object_unref(button);
    return button != nullptr;
}

// Presses a button of the program's pages as assistive technology does; false when there is none.
bool press_button(std::string_view name) {
    AtspiAccessible* button = find_button(name);
    if (!button) return false;
    bool pressed = false;
    if (AtspiAction* action = atspi_accessible_get_action_iface(button)) {
        pressed = atspi_action_do_action(action, 0, nullptr);
        g_object_unref(action);
    }
    g_object_unref(button);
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
        // Its own limit on a call is 800 ms once a program has been known for 15 s: a page busy on
        // a loaded machine answers later than that, and every walk of its tree would come up short.
        static const bool accessibility_ready = [] {
            if (atspi_init() < 0) return false;
            const auto limit = static_cast<gint>(std::chrono::milliseconds(kCallPatience).count());
            atspi_set_timeout(limit, limit);
            return true;
        }();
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
    ASSERT_TRUE(eventually([&] { return press_button("Fechar Tavra Bot"); })) << "no button \"Fechar Tavra Bot\"";
    EXPECT_TRUE(eventually([&] { return !main_viewable(); })) << "the main window still shown";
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
    const auto started = [&] {
        moved = display_.program_windows().at("avatar");
        return moved.x != avatar.x || moved.y != avatar.y;
    };
    const auto far_enough = [&] {
        moved = display_.program_windows().at("avatar");
        return moved.x < avatar.x - 90 && moved.y < avatar.y - 60;
    };
    display_.drag(avatar.x + avatar.width / 2, avatar.y + avatar.height / 2, started, far_enough);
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
    // The login card's button opens the vault dialog only once the page has read the statuses:
    // pressed again until the dialog is there.
    ASSERT_TRUE(eventually([&] {
        if (has_button("Continuar e conectar")) return true;
        static_cast<void>(press_button("Entrar"));
        return false;
    })) << "no vault dialog (\"Continuar e conectar\") after pressing \"Entrar\"";
    ASSERT_TRUE(eventually([&] { return press_button("Continuar e conectar"); }))
        << "no button \"Continuar e conectar\"";
    std::optional<std::string> link;
    ASSERT_TRUE(eventually([&] { return (link = simulator.callback_link_for_latest()).has_value(); }))
        << "no login request reached the simulator";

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
