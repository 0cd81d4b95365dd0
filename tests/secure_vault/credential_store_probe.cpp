// Runs every store operation once against the Secret Service of the current environment and exits
// 0 only when each of them reported a failure. The keyring suite starts it without a session bus.
#include <cstdio>
#include <vector>

#include "secure_vault/credential_store.hpp"
#include "secure_vault/credential_vault.hpp"

int main() {
    using namespace tavra::vault;
    const auto store = make_secret_service_store();
    const std::vector<std::uint8_t> secret{0x00, 0x80, 0xFF};
    std::vector<std::uint8_t> read;
    const bool write_failed =
        store->write(CredentialEntry{"probe", "probe", "probe.probe"}, secret) == StoreOutcome::Failed;
    const bool read_failed = store->read("probe.probe", read) == StoreOutcome::Failed;
    const bool remove_failed = store->remove("probe.probe") == StoreOutcome::Failed;
    const auto has_token = has_connection_refresh_token(*store);
    const bool vault_failed = !has_token.ok() && has_token.error() == VaultCode::StoreFailed;
    std::printf("write failed %d, read failed %d, remove failed %d, vault failed %d\n", write_failed, read_failed,
                remove_failed, vault_failed);
    return write_failed && read_failed && remove_failed && vault_failed ? 0 : 1;
}
