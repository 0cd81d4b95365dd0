#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

namespace tavra::shell {

enum class [[nodiscard]] InstanceLock : std::uint8_t{
    Acquired,       // this process is the application's one instance; the lock lasts until it ends
    HeldElsewhere,  // another process of the application holds it
    Unavailable,    // the lock file cannot be opened or locked: no guard
};

// Guards the one instance per application and user also between launches that do not reach the
// same session bus, or none: an advisory lock on "<directory>/<application_id>.lock", held for the
// life of the process (the kernel lets it go with the process, also after a crash).
InstanceLock take_instance_lock(std::string_view directory, std::string_view application_id) noexcept;

// Waits, without taking it, until no process holds the lock: true once it is free, or when there is
// no lock to wait for; false when `deadline` came first.
[[nodiscard]] bool wait_until_instance_lock_free(std::string_view directory, std::string_view application_id,
                                                 std::chrono::steady_clock::time_point deadline) noexcept;

}  // namespace tavra::shell
