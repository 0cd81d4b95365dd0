#include "shell/instance_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace tavra::shell {

InstanceLock take_instance_lock(std::string_view directory, std::string_view application_id) noexcept {
    try {
        std::string path(directory);
        path += '/';
        path += application_id;
        path += ".lock";
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return InstanceLock::Unavailable;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return InstanceLock::Acquired;  // fd stays open: the lock
        const bool held = errno == EWOULDBLOCK;
        close(fd);
        return held ? InstanceLock::HeldElsewhere : InstanceLock::Unavailable;
    } catch (...) {
        return InstanceLock::Unavailable;
    }
}

}  // namespace tavra::shell
