// Starts a program, and reports how long it takes until it shows the given number of windows, each
// with a rendered page (a document holding a landmark in the accessibility tree); then, if asked,
// the processor time and memory of the program and of its helper processes over an idle period.
//   launch_probe WINDOWS IDLE_SECONDS [--close-role|--minimise-role|--cover-role ROLE] PROGRAM [ARGS...]
// Prints "ready_ms <n>" and the moments on the way there: "web_process_ms" (the first helper
// process), "window_<k>_ms" (the k-th window shown) and "page_<k>_ms" (the k-th page rendered).
// When IDLE_SECONDS > 0, after closing the window whose role is ROLE if asked (as its close button
// would), minimising it (as its minimise button would) or covering it whole with another window, and
// waiting for a closed or minimised one to go from the screen: "cpu_percent_self <x>", "cpu_percent_helpers <x>",
// "rss_kib_self <n>", "rss_kib_helpers <n>", "pss_kib_self <n>", "pss_kib_helpers <n>" and, per
// helper, "helper <name> <cpu percent> <rss kib> <pss kib>". Proportional set size counts a page
// shared by several processes once in all, where resident size counts it once per process.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <atspi/atspi.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/session/child_processes.hpp"

// Spawns the given program and polls the X server and the accessibility tree every few
// milliseconds, stamping each new window and page against one start time, until both counts are
// reached. Windows and pages are tied to the program by its process id, so the spawned process
// itself must own them. With an idle period asked for, it first acts on the window found by role,
// then reads /proc for the program and its helpers before and after one sleep. Processor use comes
// from the difference of the two readings, memory from the later one. One 60-second deadline
// covers both start-up and the wait for a window to go.
extern char** environ;

namespace {

using tavra::desktop_session::children_of;
using tavra::desktop_session::process_name;

using Clock = std::chrono::steady_clock;

// Xlib's default handler ends the process on a protocol error. Windows can vanish between being
// listed and being queried, so errors are swallowed here and the failed call reports it through
// its return value.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// Gives -1 when the property is absent or is not a single cardinal, which matches no spawned
// process.
long window_pid(Display* display, Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) == Success &&
        data && count == 1) {
        // Xlib hands over format 32 items as longs, eight bytes each on 64-bit Linux, so the value
        // is read as unsigned long and not as a 32-bit integer.
        pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    }
    // Xlib may allocate the buffer even when the property does not fit the test above, so it is
    // freed on both paths.
    if (data) XFree(data);
    return pid;
}

// Walks the whole tree below the window, because a window manager may put client windows inside
// frames of its own. Each window counts by its own process id, and IsViewable also requires every
// ancestor to be mapped.
int viewable_windows(Display* display, Window window, pid_t pid) {
    int found = 0;
    XWindowAttributes attributes{};
    if (window_pid(display, window) == pid && XGetWindowAttributes(display, window, &attributes) &&
        attributes.map_state == IsViewable) {
        ++found;
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) found += viewable_windows(display, children[i], pid);
        if (children) XFree(children);
    }
    return found;
}

std::string window_role(Display* display, Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string role;
    // The length is in 32-bit units: 64 of them allow a role of up to 256 bytes.
    if (XGetWindowProperty(display, window, XInternAtom(display, "WM_WINDOW_ROLE", False), 0, 64, False, XA_STRING,
                           &type, &format, &count, &after, &data) == Success &&
        data) {
        role.assign(reinterpret_cast<const char*>(data), count);
    }
    if (data) XFree(data);
    return role;
}

// The program's client window with this role, or 0.
Window find_role(Display* display, Window window, pid_t pid, const std::string& role) {
    // The process id is checked along with the role, so another program's window with the same
    // role is passed over.
    if (window_pid(display, window) == pid && window_role(display, window) == role) return window;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count)) {
        // The search is depth first and stops at the first match, but the child list is still
        // freed afterwards.
        for (unsigned i = 0; i < count && !found; ++i) found = find_role(display, children[i], pid, role);
        if (children) XFree(children);
    }
    return found;
}

// Also false for a destroyed window, as the attribute query then fails; this lets one wait serve
// both closing and minimising.
bool is_viewable(Display* display, Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// What a window manager sends when the user presses a window's close button.
void request_close(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever events that client selected.
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

// What a window manager does when the user presses a window's minimise button.
void request_minimise(Display* display, Window window) {
    // This only sends a request to the root window; a running window manager has to carry it out,
    // or the wait in main runs to its deadline.
    XIconifyWindow(display, window, DefaultScreen(display));
    XFlush(display);
}

// Another program's window exactly over `window`, above everything (no window manager moves it).
void cover(Display* display, Window window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) return;
    int x = 0;
    int y = 0;
    Window child = 0;
    // The position in the attributes is relative to the parent, which may be a window manager's
    // frame, so the window's own origin is translated to root coordinates.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    XSetWindowAttributes cover_attributes{};
    cover_attributes.override_redirect = True;
    cover_attributes.background_pixel = BlackPixel(display, DefaultScreen(display));
    const Window cover =
        XCreateWindow(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(attributes.width),
                      static_cast<unsigned>(attributes.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWOverrideRedirect | CWBackPixel, &cover_attributes);
    XMapRaised(display, cover);
    // Waits until the server has handled the requests, so the cover is in place before the first
    // idle sample.
    XSync(display, False);
}

bool holds_landmark(AtspiAccessible* node, int depth) {
    if (atspi_accessible_get_role(node, nullptr) == ATSPI_ROLE_LANDMARK) return true;
    // The role is tested before the depth, so with the frame at depth 0 nodes down to depth 9 are
    // looked at, and those at depth 9 are not descended into.
    if (depth > 8) return false;
    bool found = false;
    const int count = atspi_accessible_get_child_count(node, nullptr);
    for (int i = 0; i < count && !found; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
        if (!child) continue;
        found = holds_landmark(child, depth + 1);
        g_object_unref(child);
    }
    return found;
}

// Documents with a landmark under the frames of the application with this process id.
int rendered_pages(pid_t pid) {
    int pages = 0;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    const int count = atspi_accessible_get_child_count(desktop, nullptr);
    for (int i = 0; i < count; ++i) {
        AtspiAccessible* application = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (!application) continue;
        if (static_cast<pid_t>(atspi_accessible_get_process_id(application, nullptr)) == pid) {
            // libatspi caches what it has read of an application; without clearing, repeated polls
            // could keep seeing the tree from before the page was rendered.
            atspi_accessible_clear_cache(application);
            const int frames = atspi_accessible_get_child_count(application, nullptr);
            for (int j = 0; j < frames; ++j) {
                AtspiAccessible* frame = atspi_accessible_get_child_at_index(application, j, nullptr);
                if (!frame) continue;
                // A frame adds at most one page, however many landmarks it holds.
                if (holds_landmark(frame, 0)) ++pages;
                g_object_unref(frame);
            }
        }
        g_object_unref(application);
    }
    g_object_unref(desktop);
    return pages;
}

// The ticks are totals since the process began, so only the difference of two samples has meaning
// for a period; the sizes are those of the moment.
struct ProcessSample {
    long ticks = 0;  // user + system
    long rss_kib = 0;
    long pss_kib = 0;
};

// The colon in the prefix keeps out lines such as "Pss_Anon:". The number parse skips the leading
// blanks and stops before "kB". An unreadable file gives 0.
long pss_kib(pid_t pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(rollup, line);) {
        if (line.starts_with("Pss:")) return std::stol(line.substr(4));
    }
    return 0;
}

ProcessSample sample(pid_t pid) {
    ProcessSample result;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The process name stands in parentheses and may itself hold spaces or parentheses, so the
    // fields are counted from the last one. A process already gone gives empty text and an
    // all-zero sample.
    const auto close = text.rfind(')');
    if (close == std::string::npos) return result;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    // After ") " comes the state, which is field 3. Fields 14 and 15 are user and system time, and
    // field 24 is the resident size in pages: 1000 pages of 4096 bytes give 4000 KiB.
    for (int index = 3; fields >> field; ++index) {
        if (index == 14 || index == 15) result.ticks += std::stol(field);
        if (index == 24) result.rss_kib = std::stol(field) * (sysconf(_SC_PAGESIZE) / 1024);
    }
    result.pss_kib = pss_kib(pid);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: launch_probe WINDOWS IDLE_SECONDS [--close-role|--minimise-role|--cover-role ROLE] "
                     "PROGRAM [ARGS...]\n");
        return 2;
    }
    const int windows = std::atoi(argv[1]);
    const int idle_seconds = std::atoi(argv[2]);
    int program_index = 3;
    std::string action;
    std::string role;
    // The option counts only if a role and a program follow: in "launch_probe 2 30 --close-role
    // main app" argc is 6 and the program is argv[5]. Otherwise argv[3] is taken as the program.
    if (const std::string option = argv[3];
        (option == "--close-role" || option == "--minimise-role" || option == "--cover-role") && argc > 5) {
        action = option;
        role = argv[4];
        program_index = 5;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 2;
    XSetErrorHandler(&ignore_x_error);
    atspi_init();

    pid_t pid = 0;
    const auto started = Clock::now();
    // The path is used as given, with no search in PATH. The tail of argv serves as the child's
    // arguments because argv already ends in a null pointer.
    if (posix_spawn(&pid, argv[program_index], nullptr, nullptr, argv + program_index, environ) != 0) return 2;
    const auto since_start = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - started).count(); };
    const auto give_up = started + std::chrono::seconds(60);
    double web_process_ms = -1;
    std::vector<double> window_ms;
    std::vector<double> page_ms;
    for (;;) {
        if (web_process_ms < 0) {
            for (pid_t helper : children_of(pid)) {
                // Linux keeps 15 characters of a process name, which is where this prefix ends.
                // The time stays -1 if no such helper is seen before the loop ends.
                if (process_name(helper).starts_with("WebKitWebProces")) web_process_ms = since_start();
            }
        }
        const int shown = viewable_windows(display, DefaultRootWindow(display), pid);
        while (static_cast<int>(window_ms.size()) < std::min(shown, windows)) window_ms.push_back(since_start());
        // The accessibility tree is costly to walk, so it is left alone until a window shows; no
        // page time can therefore precede the first window's.
        const int rendered = shown > 0 ? rendered_pages(pid) : 0;
        while (static_cast<int>(page_ms.size()) < std::min(rendered, windows)) page_ms.push_back(since_start());
        if (shown >= windows && rendered >= windows) break;
        // A program that exits early is noticed here at once, without waiting out the deadline.
        if (Clock::now() > give_up || waitpid(pid, nullptr, WNOHANG) == pid) {
            std::fprintf(stderr, "launch_probe: the program did not come up\n");
            kill(pid, SIGKILL);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::printf("ready_ms %.1f\n", since_start());
    std::printf("web_process_ms %.1f\n", web_process_ms);
    for (std::size_t i = 0; i < window_ms.size(); ++i) std::printf("window_%zu_ms %.1f\n", i + 1, window_ms[i]);
    for (std::size_t i = 0; i < page_ms.size(); ++i) std::printf("page_%zu_ms %.1f\n", i + 1, page_ms[i]);
    atspi_exit();

    if (idle_seconds > 0) {
        if (!role.empty()) {
            const Window target = find_role(display, DefaultRootWindow(display), pid, role);
            if (!target) {
                std::fprintf(stderr, "launch_probe: no window with the role %s\n", role.c_str());
                kill(pid, SIGKILL);
                return 1;
            }
            if (action == "--close-role") request_close(display, target);
            if (action == "--minimise-role") request_minimise(display, target);
            if (action == "--cover-role") cover(display, target);
            // A covered window is still viewable to X, so waiting for it to go would never end.
            while (action != "--cover-role" && is_viewable(display, target)) {
                if (Clock::now() > give_up) {
                    std::fprintf(stderr, "launch_probe: the window did not go from the screen\n");
                    kill(pid, SIGKILL);
                    return 1;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        // Listed after the window action and kept for the whole period: helpers started during the
        // idle time are not counted, and helpers_before shares this list's indexes.
        const std::vector<pid_t> helpers = children_of(pid);
        std::vector<ProcessSample> helpers_before;
        for (pid_t helper : helpers) helpers_before.push_back(sample(helper));
        const ProcessSample self_before = sample(pid);
        std::this_thread::sleep_for(std::chrono::seconds(idle_seconds));
        const ProcessSample self_after = sample(pid);
        const double ticks_per_second = static_cast<double>(sysconf(_SC_CLK_TCK));
        // Percent of one processor: 30 ticks over 10 seconds at 100 ticks a second give 3, and
        // several busy threads can exceed 100.
        const auto percent = [&](long ticks) { return 100.0 * ticks / ticks_per_second / idle_seconds; };
        ProcessSample helpers_total;
        long helper_ticks = 0;
        for (std::size_t i = 0; i < helpers.size(); ++i) {
            const ProcessSample after = sample(helpers[i]);
            const long ticks = after.ticks - helpers_before[i].ticks;
            helper_ticks += ticks;
            helpers_total.rss_kib += after.rss_kib;
            helpers_total.pss_kib += after.pss_kib;
            std::printf("helper %s %.2f %ld %ld\n", process_name(helpers[i]).c_str(), percent(ticks), after.rss_kib,
                        after.pss_kib);
        }
        std::printf("cpu_percent_self %.2f\n", percent(self_after.ticks - self_before.ticks));
        std::printf("cpu_percent_helpers %.2f\n", percent(helper_ticks));
        std::printf("rss_kib_self %ld\n", self_after.rss_kib);
        std::printf("rss_kib_helpers %ld\n", helpers_total.rss_kib);
        std::printf("pss_kib_self %ld\n", self_after.pss_kib);
        std::printf("pss_kib_helpers %ld\n", helpers_total.pss_kib);
    }
    // Puts the results out before the wait below, which has no time limit.
    std::fflush(stdout);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    // Closing the connection also destroys the covering window, so it has to stay open through the
    // idle period.
    XCloseDisplay(display);
    return 0;
}
