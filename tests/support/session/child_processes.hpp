#pragma once

// Processes as /proc shows them: a program's children, and waiting for some to end. No test framework
// here: the desktop benchmark's probe uses it too.

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace tavra::desktop_session {

// A file of /proc/PID, or nothing once the process has gone. Read by hand: a stream that meets the
// end of a process mid-read (ESRCH) throws from deep inside the library, whatever its exception mask,
// and any process on a busy machine may end while a scan reads it.
inline std::string read_process_file(pid_t process, const char* name) {
    const std::string path = "/proc/" + std::to_string(process) + "/" + name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            if (got < 0) text.clear();
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

// The kernel keeps 15 characters of a process's name.
inline std::string process_name(pid_t process) {
    std::string name = read_process_file(process, "comm");
    if (const auto end = name.find('\n'); end != std::string::npos) name.resize(end);
    return name;
}

// "PID (NAME) STATE PARENT ...": the name may hold anything, so the fields start after the last ')'.
inline pid_t parent_of(pid_t process) {
    const std::string text = read_process_file(process, "stat");
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 1));
    std::string state;
    pid_t parent = 0;
    fields >> state >> parent;
    return parent;
}

inline std::vector<pid_t> children_of(pid_t process) {
    std::vector<pid_t> children;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const pid_t candidate = static_cast<pid_t>(std::atol(entry.path().filename().c_str()));
        if (candidate > 0 && parent_of(candidate) == process) children.push_back(candidate);
    }
    return children;
}

// Processes held by identity, a descriptor each, so that a number the system hands out again later
// is not taken for one of them.
class ProcessesEnding {
public:
    explicit ProcessesEnding(const std::vector<pid_t>& processes) {
        for (const pid_t process : processes) {
            const int fd = static_cast<int>(syscall(SYS_pidfd_open, process, 0));
            if (fd >= 0) descriptors_.push_back(fd);
        }
    }
    ~ProcessesEnding() {
        for (const int fd : descriptors_) close(fd);
    }
    ProcessesEnding(const ProcessesEnding&) = delete;
    ProcessesEnding& operator=(const ProcessesEnding&) = delete;

    // Whether every one has ended (a descriptor turns readable as its process ends).
    [[nodiscard]] bool all_ended() const {
        std::vector<pollfd> watched;
        for (const int fd : descriptors_) watched.push_back({fd, POLLIN, 0});
        if (poll(watched.data(), watched.size(), 0) < 0) return false;
        return std::all_of(watched.begin(), watched.end(), [](const pollfd& entry) { return entry.revents != 0; });
    }

private:
    std::vector<int> descriptors_;
};

}  // namespace tavra::desktop_session
