// The credential store on the freedesktop Secret Service, through libsecret.
#include <libsecret/secret.h>
#include <sodium.h>

#include <memory>
#include <string>

#include "secure_vault/credential_store.hpp"
#include "secure_vault/glib_handle.hpp"

namespace tavra::vault {

namespace {

// libsecret's own value, not GLib's: its handle stays where libsecret is used.
using ValuePtr = std::unique_ptr<SecretValue, ReleaseWith<secret_value_unref>>;

constexpr const char* kTargetAttribute = "target";

// Our own schema: items carry the target name as their only attribute, so they are found by it
// alone and never match another program's items.
const SecretSchema& credential_schema() noexcept {
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "com.quorvane.vorn.desktop.Credential";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0].name = kTargetAttribute;
        s.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        return s;
    }();
    return schema;
}

class SecretServiceStore final : public CredentialStore {
public:
    // Only the binary calls are used: the text calls cut a secret at its first zero byte.
    StoreOutcome write(const CredentialEntry& entry, std::span<const std::uint8_t> secret) noexcept override {
        if (!entry_within_store_limits(entry, secret.size())) return StoreOutcome::Failed;
        try {
            const std::string target(entry.target_name);
            ValuePtr value{secret_value_new(reinterpret_cast<const gchar*>(secret.data()),
                                            static_cast<gssize>(secret.size()), "application/octet-stream")};
            if (!value) return StoreOutcome::Failed;
            GError* raw_error = nullptr;
            const gboolean stored = secret_password_store_binary_sync(&credential_schema(), SECRET_COLLECTION_DEFAULT,
                                                                      target.c_str(), value.get(), nullptr, &raw_error,
                                                                      kTargetAttribute, target.c_str(), nullptr);
            const GErrorHandle error{raw_error};
            return stored && !error ? StoreOutcome::Success : StoreOutcome::Failed;
        } catch (...) {
            return StoreOutcome::Failed;
        }
    }

    StoreOutcome read(std::string_view target_name, std::vector<std::uint8_t>& secret) noexcept override {
        if (!target_within_store_limits(target_name)) return StoreOutcome::Failed;
        try {
            const std::string target(target_name);
            GError* raw_error = nullptr;
            const ValuePtr value{secret_password_lookup_binary_sync(&credential_schema(), nullptr, &raw_error,
                                                                    kTargetAttribute, target.c_str(), nullptr)};
            const GErrorHandle error{raw_error};
            if (error) return StoreOutcome::Failed;
            if (!value) return StoreOutcome::NotFound;
            gsize length = 0;
            const gchar* bytes = secret_value_get(value.get(), &length);
            secret.assign(reinterpret_cast<const std::uint8_t*>(bytes),
                          reinterpret_cast<const std::uint8_t*>(bytes) + length);
            // The value is ours alone (one reference): clear the service's copy before it goes.
            sodium_memzero(const_cast<gchar*>(bytes), length);
            return StoreOutcome::Success;
        } catch (...) {
            return StoreOutcome::Failed;
        }
    }

    StoreOutcome remove(std::string_view target_name) noexcept override {
        if (!target_within_store_limits(target_name)) return StoreOutcome::Failed;
        try {
            const std::string target(target_name);
            GError* raw_error = nullptr;
            const gboolean removed = secret_password_clear_sync(&credential_schema(), nullptr, &raw_error,
                                                                kTargetAttribute, target.c_str(), nullptr);
            const GErrorHandle error{raw_error};
            if (error) return StoreOutcome::Failed;
            return removed ? StoreOutcome::Success : StoreOutcome::NotFound;
        } catch (...) {
            return StoreOutcome::Failed;
        }
    }
};

}  // namespace

std::unique_ptr<CredentialStore> make_secret_service_store() { return std::make_unique<SecretServiceStore>(); }

}  // namespace tavra::vault
