#pragma once

// Processes as /proc shows them: a program's children, and waiting for some to end. No test framework
// here: the desktop benchmark's probe uses it too.

#include <poll.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tavra::desktop_session {

// The kernel keeps 15 characters of a process's name.
inline std::string process_name(pid_t process) {
    std::ifstream comm("/proc/" + std::to_string(process) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// "PID (NAME) STATE PARENT ...": the name may hold anything, so the fields start after the last ')'.
inline pid_t parent_of(pid_t process) {
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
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
