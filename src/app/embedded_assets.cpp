/*
 * Finds an embedded asset by hashing its key to a single slot, then comparing the stored key,
 * since absent keys land on slots too.
 */
#include "app/embedded_assets.hpp"

namespace tavra::app {

std::optional<std::span<const std::uint8_t>> asset_lookup(const EmbeddedAssetTable& table,
                                                          std::string_view key) noexcept {
    const auto slot = perfect_hash_slot(key, table.hash_key, table.displacements, table.entries.size());
    if (!slot || table.entries[*slot].key != key) {
        return std::nullopt;
    }
    return table.entries[*slot].data;
}

}  // namespace tavra::app
