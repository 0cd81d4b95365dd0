#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "secure_vault/credential_store.hpp"

namespace tavra::vault {

// An in-memory credential store for tests, with failure injection. Thread-safe.
class MemoryCredentialStore final : public CredentialStore {
public:
    MemoryCredentialStore() = default;
    ~MemoryCredentialStore() override;

    StoreOutcome write(const CredentialEntry& entry, std::span<const std::uint8_t> secret) noexcept override;
    StoreOutcome read(std::string_view target_name, std::vector<std::uint8_t>& secret) noexcept override;
    StoreOutcome remove(std::string_view target_name) noexcept override;

    // Failure injection: every call of a kind fails while its switch is on; `fail_call_number(n)`
    // fails the n-th call (counted from 1 over all kinds since the store was made).
    void fail_reads(bool on);
    void fail_writes(bool on);
    void fail_deletes(bool on);
    void fail_call_number(std::size_t n);

    // Calls made so far through the three operations above.
    [[nodiscard]] std::size_t call_count() const;

    // Direct access that bypasses counting and failures, to arrange and inspect a test.
    void put(std::string_view target_name, std::span<const std::uint8_t> secret, std::string_view user_name = {});
    [[nodiscard]] std::optional<std::vector<std::uint8_t>> peek(std::string_view target_name) const;
    [[nodiscard]] std::optional<std::string> user_name_of(std::string_view target_name) const;

private:
    struct Stored {
        std::string user_name;
        std::vector<std::uint8_t> secret;
    };

    [[nodiscard]] bool next_call_fails(bool kind_fails);

    mutable std::mutex mutex_;
    std::map<std::string, Stored, std::less<>> entries_;
    bool fail_reads_ = false;
    bool fail_writes_ = false;
    bool fail_deletes_ = false;
    std::size_t failing_call_ = 0;
    std::size_t calls_ = 0;
};

}  // namespace tavra::vault
