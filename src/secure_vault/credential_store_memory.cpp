/*
 * Keeps credentials in a map behind one mutex, which the public methods hold for their whole run.
 * The three store operations first count the call and consult the failure switches, then check the
 * size limits and only then look at the map, so an injected failure leaves the entries as they
 * were. The arranging and inspecting methods go straight to the map, the switches or the counter.
 */
#include "secure_vault/credential_store_memory.hpp"

#include "core/wipe.hpp"

namespace tavra::vault {

// Takes no lock: other threads must be done with the store before it is destroyed.
MemoryCredentialStore::~MemoryCredentialStore() {
    for (auto& [target, stored] : entries_) core::wipe(stored.secret);
}

// Needs the mutex held. The count rises even when the kind's switch already fails the call, so
// call numbers stay exact. The first call is number 1, so the initial failing_call_ of 0 picks
// none.
bool MemoryCredentialStore::next_call_fails(bool kind_fails) {
    ++calls_;
    return kind_fails || calls_ == failing_call_;
}

StoreOutcome MemoryCredentialStore::write(const CredentialEntry& entry, std::span<const std::uint8_t> secret) noexcept {
    // Locking and allocating can throw, and an exception leaving a noexcept function would end the
    // program, so it becomes Failed.
    try {
        const std::lock_guard lock(mutex_);
        // The counting call stands on the left of || so that an entry beyond the limits is counted
        // too.
        if (next_call_fails(fail_writes_) || !entry_within_store_limits(entry, secret.size())) {
            return StoreOutcome::Failed;
        }
        // The copy is made before the map is touched, so running out of memory here leaves the old
        // credential whole.
        Stored fresh{std::string(entry.user_name), std::vector<std::uint8_t>(secret.begin(), secret.end())};
        const auto found = entries_.find(entry.target_name);
        if (found == entries_.end()) {
            entries_.emplace(std::string(entry.target_name), std::move(fresh));
        } else {
            // Assigning over the old vector would release its bytes uncleared, so they are wiped
            // while still reachable.
            core::wipe(found->second.secret);
            found->second = std::move(fresh);
        }
        return StoreOutcome::Success;
    } catch (...) {
        return StoreOutcome::Failed;
    }
}

StoreOutcome MemoryCredentialStore::read(std::string_view target_name, std::vector<std::uint8_t>& secret) noexcept {
    try {
        const std::lock_guard lock(mutex_);
        if (next_call_fails(fail_reads_) || !target_within_store_limits(target_name)) return StoreOutcome::Failed;
        const auto found = entries_.find(target_name);
        if (found == entries_.end()) return StoreOutcome::NotFound;
        secret.assign(found->second.secret.begin(), found->second.secret.end());
        return StoreOutcome::Success;
    } catch (...) {
        return StoreOutcome::Failed;
    }
}

StoreOutcome MemoryCredentialStore::remove(std::string_view target_name) noexcept {
    try {
        const std::lock_guard lock(mutex_);
        if (next_call_fails(fail_deletes_) || !target_within_store_limits(target_name)) return StoreOutcome::Failed;
        const auto found = entries_.find(target_name);
        if (found == entries_.end()) return StoreOutcome::NotFound;
        core::wipe(found->second.secret);
        entries_.erase(found);
        return StoreOutcome::Success;
    } catch (...) {
        return StoreOutcome::Failed;
    }
}

void MemoryCredentialStore::fail_reads(bool on) {
    const std::lock_guard lock(mutex_);
    fail_reads_ = on;
}

void MemoryCredentialStore::fail_writes(bool on) {
    const std::lock_guard lock(mutex_);
    fail_writes_ = on;
}

void MemoryCredentialStore::fail_deletes(bool on) {
    const std::lock_guard lock(mutex_);
    fail_deletes_ = on;
}

// A number that the count has already reached fails nothing.
void MemoryCredentialStore::fail_call_number(std::size_t n) {
    const std::lock_guard lock(mutex_);
    failing_call_ = n;
}

std::size_t MemoryCredentialStore::call_count() const {
    const std::lock_guard lock(mutex_);
    return calls_;
}

// Skips the size limits as well, so a test can plant an entry that write would refuse.
void MemoryCredentialStore::put(std::string_view target_name, std::span<const std::uint8_t> secret,
                                std::string_view user_name) {
    const std::lock_guard lock(mutex_);
    auto& stored = entries_[std::string(target_name)];
    core::wipe(stored.secret);
    stored = Stored{std::string(user_name), std::vector<std::uint8_t>(secret.begin(), secret.end())};
}

// Gives back a copy, so later changes to the store do not show in it.
std::optional<std::vector<std::uint8_t>> MemoryCredentialStore::peek(std::string_view target_name) const {
    const std::lock_guard lock(mutex_);
    const auto found = entries_.find(target_name);
    if (found == entries_.end()) return std::nullopt;
    return found->second.secret;
}

std::optional<std::string> MemoryCredentialStore::user_name_of(std::string_view target_name) const {
    const std::lock_guard lock(mutex_);
    const auto found = entries_.find(target_name);
    if (found == entries_.end()) return std::nullopt;
    return found->second.user_name;
}

}  // namespace tavra::vault
