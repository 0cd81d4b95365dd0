#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/embedded_assets.hpp"
#include "core/result.hpp"

namespace tavra::app {

enum class AssetRequestError : std::uint8_t {
    NotFound,  // no asset for the path nor for any of its fallbacks
    Corrupt,   // the stored stream did not decompress
};

struct ServedAsset {
    std::string key;  // the asset that answered, after fallbacks
    std::string_view content_type;
    std::vector<std::uint8_t> bytes;
};

// The asset key a page request's path names, after the fallbacks: the path itself, the path +
// ".html", the path + "/index.html", then "/index.html".
[[nodiscard]] tavra::Result<std::string, AssetRequestError> resolve_asset_key(const EmbeddedAssetTable& table,
                                                                              std::string_view request_path);

// Answers a page request from the table: the decompressed file with its content type. Every call
// decompresses again; nothing is cached.
[[nodiscard]] tavra::Result<ServedAsset, AssetRequestError> serve_asset_request(const EmbeddedAssetTable& table,
                                                                                std::string_view request_path);

// Decodes one complete Brotli stream.
[[nodiscard]] tavra::Result<std::vector<std::uint8_t>, AssetRequestError> brotli_decompress(
    std::span<const std::uint8_t> stream);

// From the leading bytes when they identify a known format, else from the key's extension.
[[nodiscard]] std::string_view asset_content_type(std::string_view key, std::span<const std::uint8_t> bytes) noexcept;

}  // namespace tavra::app
