/*
 * Size checks for a store to run before it acts on an entry: lengths count bytes, and a length
 * equal to its maximum is accepted.
 */
#include "secure_vault/credential_store.hpp"

namespace tavra::vault {

bool target_within_store_limits(std::string_view target_name) noexcept {
    return !target_name.empty() && target_name.size() <= kMaxTargetNameBytes;
}

bool entry_within_store_limits(const CredentialEntry& entry, std::size_t secret_size) noexcept {
    return target_within_store_limits(entry.target_name) && entry.user_name.size() <= kMaxUserNameBytes &&
           secret_size <= kMaxSecretBytes;
}

}  // namespace tavra::vault
