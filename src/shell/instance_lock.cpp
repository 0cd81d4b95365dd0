#include "shell/instance_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

namespace tavra::shell {
namespace {

// How often a waiter looks again: the lock goes when its holder ends, which no descriptor announces.
constexpr std::chrono::milliseconds kLockPoll{20};

int open_lock_file(std::string_view directory, std::string_view application_id) {
    std::string path(directory);
    path += '/';
    path += application_id;
    path += ".lock";
    return open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

}  // namespace

InstanceLock take_instance_lock(std::string_view directory, std::string_view application_id) noexcept {
    try {
        const int fd = open_lock_file(directory, application_id);
        if (fd < 0) return InstanceLock::Unavailable;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return InstanceLock::Acquired;  // fd stays open: the lock
        const bool held = errno == EWOULDBLOCK;
        close(fd);
        return held ? InstanceLock::HeldElsewhere : InstanceLock::Unavailable;
    } catch (...) {
        return InstanceLock::Unavailable;
    }
}

bool wait_until_instance_lock_free(std::string_view directory, std::string_view application_id,
                                   std::chrono::steady_clock::time_point deadline) noexcept {
    try {
        const int fd = open_lock_file(directory, application_id);
        if (fd < 0) return true;
        for (;;) {
            if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
                // Let go at once: the process that waited starts anew and takes it itself.
                close(fd);
                return true;
            }
            if (errno != EWOULDBLOCK) break;
            if (std::chrono::steady_clock::now() >= deadline) {
                close(fd);
                return false;
            }
            std::this_thread::sleep_for(kLockPoll);
        }
        close(fd);
        return true;
    } catch (...) {
        return true;
    }
}

}  // namespace tavra::shell
