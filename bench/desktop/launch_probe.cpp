// Starts a program, and reports how long it takes until it shows the given number of windows, each
// with a rendered page (a document holding a landmark in the accessibility tree); then, if asked,
// the processor time and resident memory of the program and of its helper processes over an idle
// period.
//   launch_probe WINDOWS IDLE_SECONDS PROGRAM [ARGS...]
// Prints "ready_ms <n>", then "cpu_percent_self <x>", "cpu_percent_helpers <x>", "rss_kib_self <n>",
// "rss_kib_helpers <n>" when IDLE_SECONDS > 0.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <atspi/atspi.h>
#include <dirent.h>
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

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

int ignore_x_error(Display*, XErrorEvent*) { return 0; }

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
        pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data) XFree(data);
    return pid;
}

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

bool holds_landmark(AtspiAccessible* node, int depth) {
    if (atspi_accessible_get_role(node, nullptr) == ATSPI_ROLE_LANDMARK) return true;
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
            atspi_accessible_clear_cache(application);
            const int frames = atspi_accessible_get_child_count(application, nullptr);
            for (int j = 0; j < frames; ++j) {
                AtspiAccessible* frame = atspi_accessible_get_child_at_index(application, j, nullptr);
                if (!frame) continue;
                if (holds_landmark(frame, 0)) ++pages;
                g_object_unref(frame);
            }
        }
        g_object_unref(application);
    }
    g_object_unref(desktop);
    return pages;
}

struct ProcessSample {
    long ticks = 0;  // user + system
    long rss_kib = 0;
};

ProcessSample sample(pid_t pid) {
    ProcessSample result;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return result;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14 || index == 15) result.ticks += std::stol(field);
        if (index == 24) result.rss_kib = std::stol(field) * (sysconf(_SC_PAGESIZE) / 1024);
    }
    return result;
}

pid_t parent_of(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string state;
    pid_t parent = 0;
    fields >> state >> parent;
    return parent;
}

std::vector<pid_t> helpers_of(pid_t pid) {
    std::vector<pid_t> helpers;
    if (DIR* proc = opendir("/proc")) {
        while (dirent* entry = readdir(proc)) {
            const pid_t candidate = static_cast<pid_t>(std::atol(entry->d_name));
            if (candidate > 0 && parent_of(candidate) == pid) helpers.push_back(candidate);
        }
        closedir(proc);
    }
    return helpers;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: launch_probe WINDOWS IDLE_SECONDS PROGRAM [ARGS...]\n");
        return 2;
    }
    const int windows = std::atoi(argv[1]);
    const int idle_seconds = std::atoi(argv[2]);
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 2;
    XSetErrorHandler(&ignore_x_error);
    atspi_init();

    pid_t pid = 0;
    const auto started = Clock::now();
    if (posix_spawn(&pid, argv[3], nullptr, nullptr, argv + 3, environ) != 0) return 2;
    const auto give_up = started + std::chrono::seconds(60);
    while (viewable_windows(display, DefaultRootWindow(display), pid) < windows || rendered_pages(pid) < windows) {
        if (Clock::now() > give_up || waitpid(pid, nullptr, WNOHANG) == pid) {
            std::fprintf(stderr, "launch_probe: the program did not come up\n");
            kill(pid, SIGKILL);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const auto ready = Clock::now();
    std::printf("ready_ms %.1f\n", std::chrono::duration<double, std::milli>(ready - started).count());
    atspi_exit();

    if (idle_seconds > 0) {
        const std::vector<pid_t> helpers = helpers_of(pid);
        const auto sum_helpers = [&] {
            ProcessSample total;
            for (pid_t helper : helpers) {
                const ProcessSample one = sample(helper);
                total.ticks += one.ticks;
                total.rss_kib += one.rss_kib;
            }
            return total;
        };
        const ProcessSample self_before = sample(pid);
        const ProcessSample helpers_before = sum_helpers();
        std::this_thread::sleep_for(std::chrono::seconds(idle_seconds));
        const ProcessSample self_after = sample(pid);
        const ProcessSample helpers_after = sum_helpers();
        const double ticks_per_second = static_cast<double>(sysconf(_SC_CLK_TCK));
        const auto percent = [&](long ticks) { return 100.0 * ticks / ticks_per_second / idle_seconds; };
        std::printf("cpu_percent_self %.2f\n", percent(self_after.ticks - self_before.ticks));
        std::printf("cpu_percent_helpers %.2f\n", percent(helpers_after.ticks - helpers_before.ticks));
        std::printf("rss_kib_self %ld\n", self_after.rss_kib);
        std::printf("rss_kib_helpers %ld\n", helpers_after.rss_kib);
    }
    std::fflush(stdout);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    XCloseDisplay(display);
    return 0;
}
