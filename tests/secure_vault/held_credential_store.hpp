#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "secure_vault/credential_store_memory.hpp"

namespace tavra::vault::testing {

// Which calls wait while the store is held.
enum class HeldCalls : std::uint8_t { All, WritesOnly };

// A credential store that stops answering while held, as a keyring daemon that hangs does: each held
// call waits until the test lets go, then does what the store underneath does (its own memory store,
// unless another one is named).
class HeldCredentialStore final : public CredentialStore {
public:
    MemoryCredentialStore memory;

    HeldCredentialStore() = default;
    HeldCredentialStore(CredentialStore& inner, HeldCalls held_calls) : inner_(&inner), held_calls_(held_calls) {}
    HeldCredentialStore(const HeldCredentialStore&) = delete;
    HeldCredentialStore& operator=(const HeldCredentialStore&) = delete;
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
    [[nodiscard]] bool wait_for_waiting_call() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return waiting_ > 0; });
    }

    StoreOutcome write(const CredentialEntry& entry, std::span<const std::uint8_t> secret) noexcept override {
        wait_while_held();
        return underneath().write(entry, secret);
    }
    StoreOutcome read(std::string_view target_name, std::vector<std::uint8_t>& secret) noexcept override {
        if (held_calls_ == HeldCalls::All) wait_while_held();
        return underneath().read(target_name, secret);
    }
    StoreOutcome remove(std::string_view target_name) noexcept override {
        if (held_calls_ == HeldCalls::All) wait_while_held();
        return underneath().remove(target_name);
    }

private:
    CredentialStore& underneath() noexcept { return inner_ != nullptr ? *inner_ : memory; }

    void wait_while_held() noexcept {
        std::unique_lock lock(mutex_);
        if (!held_) return;
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !held_; });
        --waiting_;
    }

    CredentialStore* inner_ = nullptr;
    HeldCalls held_calls_ = HeldCalls::All;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    std::size_t waiting_ = 0;
};

}  // namespace tavra::vault::testing
