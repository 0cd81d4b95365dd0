#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace tavra::vault {

// One credential: found by its target name alone (the user name, ".", the service name).
struct CredentialEntry {
    std::string_view service_name;
    std::string_view user_name;
    std::string_view target_name;
};

enum class [[nodiscard]] StoreOutcome : std::uint8_t{
    Success,
    NotFound,  // the credential to read or delete does not exist
    Failed,    // every other outcome, an unreachable or locked store included
};

// The operating system's credential store. Implementations never throw and never keep a plaintext
// copy of a secret outside the store.
class CredentialStore {
public:
    CredentialStore() = default;
    CredentialStore(const CredentialStore&) = delete;
    CredentialStore& operator=(const CredentialStore&) = delete;
    virtual ~CredentialStore() = default;

    // Stores `secret` unchanged, replacing a credential with the same target name.
    virtual StoreOutcome write(const CredentialEntry& entry, std::span<const std::uint8_t> secret) noexcept = 0;
    // On Success `secret` holds the stored bytes; the caller wipes them.
    virtual StoreOutcome read(std::string_view target_name, std::vector<std::uint8_t>& secret) noexcept = 0;
    virtual StoreOutcome remove(std::string_view target_name) noexcept = 0;
};

// The limits of the most restrictive store the entries must move to unchanged (a generic Windows
// credential): user name at most 513 bytes, target name 1 to 32767 bytes, secret at most 2560
// bytes. A store refuses an entry beyond them as a failure.
inline constexpr std::size_t kMaxUserNameBytes = 513;
inline constexpr std::size_t kMaxTargetNameBytes = 32'767;
inline constexpr std::size_t kMaxSecretBytes = 2'560;

[[nodiscard]] bool target_within_store_limits(std::string_view target_name) noexcept;
[[nodiscard]] bool entry_within_store_limits(const CredentialEntry& entry, std::size_t secret_size) noexcept;

// The desktop session's Secret Service (gnome-keyring, KWallet), default collection. Without a
// running service every call fails: there is no plaintext fallback.
[[nodiscard]] std::unique_ptr<CredentialStore> make_secret_service_store();

}  // namespace tavra::vault
