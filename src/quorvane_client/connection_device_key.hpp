#pragma once

#include <string>

#include "core/result.hpp"
#include "secure_vault/credential_store.hpp"
#include "secure_vault/credential_vault.hpp"

namespace tavra::quorvane {

// The device key a new authorization presents, as base64url: the stored record's key, or a fresh one
// saved in a record without token when there is no record or the stored one cannot be read as a
// record. Nothing else ever repairs a malformed record, so keeping it would refuse every login until
// the connection is forgotten. StoreFailed when the store itself fails.
[[nodiscard]] Result<std::string, vault::VaultCode> ensure_login_device_key(vault::CredentialStore& store);

}  // namespace tavra::quorvane
