#include "shell/process_restart.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace tavra::shell {
namespace {

constexpr int kFirstInheritable = 3;  // after standard input, output and error

// Libraries (GLib's D-Bus and wakeup descriptors, X11, WebKit's sockets) open descriptors without
// close-on-exec; each would live on, unused, in the new program. Marked rather than closed: if the
// exec fails, this process still holds what it had.
void close_on_exec_from_third() noexcept {
    if (syscall(SYS_close_range, kFirstInheritable, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
    // Kernels before 5.11: each open descriptor, as the process's descriptor folder lists them.
    DIR* folder = opendir("/proc/self/fd");
    if (!folder) return;
    const int own = dirfd(folder);
    while (const dirent* entry = readdir(folder)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd < kFirstInheritable || fd == own) continue;
        const int flags = fcntl(static_cast<int>(fd), F_GETFD);
        if (flags >= 0) fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
    }
    closedir(folder);
}

}  // namespace

void exec_with_standard_streams_only(const std::string& executable, std::vector<std::string>& arguments) noexcept {
    std::vector<char*> argv;
    try {
        argv.reserve(arguments.size() + 1);
    } catch (...) {
        errno = ENOMEM;
        return;
    }
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    close_on_exec_from_third();
    execv(executable.c_str(), argv.data());
}

}  // namespace tavra::shell
