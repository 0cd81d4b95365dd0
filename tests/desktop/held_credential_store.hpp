#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "secure_vault/credential_store_memory.hpp"

namespace tavra::desktop {

// A credential store that stops answering while held, as a keyring daemon that hangs does: each
// call waits until the test lets go, then does what the in-memory store underneath does.
class HeldCredentialStore final : public vault::CredentialStore {
public:
    vault::MemoryCredentialStore memory;

    ~HeldCredentialStore() override { release(); }

    void hold() {
        const std::lock_guard lock(mutex_);
        held_ = true;
    }

    void release() {
        {
            const std::lock_guard lock(mutex_);
            held_ = false;
        }
        changed_.notify_all();
    }

    // True once a call waits in the store; false when none came within the patience.
    bool wait_for_waiting_call() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return waiting_ > 0; });
    }

    vault::StoreOutcome write(const vault::CredentialEntry& entry,
                              std::span<const std::uint8_t> secret) noexcept override {
        wait_while_held();
        return memory.write(entry, secret);
    }
    vault::StoreOutcome read(std::string_view target_name, std::vector<std::uint8_t>& secret) noexcept override {
        wait_while_held();
        return memory.read(target_name, secret);
    }
    vault::StoreOutcome remove(std::string_view target_name) noexcept override {
        wait_while_held();
        return memory.remove(target_name);
    }

private:
    void wait_while_held() noexcept {
        std::unique_lock lock(mutex_);
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !held_; });
        --waiting_;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    std::size_t waiting_ = 0;
};

}  // namespace tavra::desktop
