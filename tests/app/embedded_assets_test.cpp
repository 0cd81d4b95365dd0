/*
 * Compares the web assets compiled into the program with the files they were built from. Known
 * keys are looked up, decompressed and matched byte for byte with the files under
 * TAVRA_WEB_DIST_DIR, while keys that are nearly right must find nothing. The last test ties the
 * shell bridge script to its source file and to the digest the table carries for it.
 */
#include "app/embedded_assets.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/asset_request.hpp"

namespace tavra::app {
namespace {

const std::vector<std::string> kKeys = {"/index.html", "/assets/index-B9ALSfUC.js", "/assets/index-Bw72MzuP.css",
                                        "/assets/vorn-character-DoFEy2VD.png"};

// A file that does not open fails the test and yields an empty vector, which the first test also
// refuses by its own check.
std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(EmbeddedAssets, EveryKeyDecompressesToTheBuiltFile) {
    const EmbeddedAssetTable table = embedded_asset_table();
    ASSERT_EQ(table.entries.size(), kKeys.size());
    // Four keys need one displacement: (4 + 4) / 5 = 1.
    EXPECT_EQ(table.displacements.size(), 1u);
    std::size_t stored = 0;
    for (const auto& key : kKeys) {
        const auto data = asset_lookup(table, key);
        ASSERT_TRUE(data.has_value()) << key;
        const auto decompressed = brotli_decompress(*data);
        ASSERT_TRUE(decompressed.ok()) << key;
        const auto built = read_file(std::string(TAVRA_WEB_DIST_DIR) + key);
        ASSERT_FALSE(built.empty()) << key;
        EXPECT_EQ(*decompressed, built) << key;
        stored += data->size();
        RecordProperty(key, static_cast<int>(data->size()));
    }
    RecordProperty("stored", static_cast<int>(stored));
}

TEST(EmbeddedAssets, OnlyExactKeysAreFound) {
    const EmbeddedAssetTable table = embedded_asset_table();
    // Every string lands on some slot of a four-entry table; all of these must be refused there.
    const std::vector<std::string> misses = {
        "",
        "/",
        "index.html",
        "assets/index-B9ALSfUC.js",
        "/index.htm",
        "/index.html/",
        "/INDEX.HTML",
        "/assets/index-B9ALSfUC.jsx",
        "/assets/index-B9ALSfUC",
        "/assets/vorn-character-DoFEy2VD.PNG",
        "//index.html",
        std::string("/index.html\0", 12),
    };
    // The last entry is 12 bytes long, the 11 of a valid key and a zero byte, so a lookup that
    // stopped at the zero would wrongly find it.
    for (const auto& key : misses) {
        EXPECT_FALSE(asset_lookup(table, key).has_value()) << key;
    }
    for (int i = 0; i < 64; ++i) {
        EXPECT_FALSE(asset_lookup(table, "/assets/missing-" + std::to_string(i) + ".js").has_value());
    }
    EXPECT_FALSE(asset_lookup(EmbeddedAssetTable{}, "/index.html").has_value());
    // Entries without displacements: the lookup has to come back empty even though the key is
    // among the entries.
    EmbeddedAssetTable without_index = table;
    without_index.displacements = {};
    EXPECT_FALSE(asset_lookup(without_index, "/index.html").has_value());
}

TEST(EmbeddedAssets, CarryTheShellBridgeAndItsDigest) {
    const auto bridge = read_file(TAVRA_SHELL_BRIDGE_PATH);
    EXPECT_EQ(shell_bridge_script(), std::string(bridge.begin(), bridge.end()));

    std::uint8_t digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, bridge.data(), bridge.size());
    char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);

    const EmbeddedAssetTable table = embedded_asset_table();
    ASSERT_EQ(table.script_digests.size(), 1u);
    // 8 characters for the opening quote and sha256-, 44 for the base64 of 32 bytes, 1 for the
    // closing quote.
    EXPECT_EQ(table.script_digests[0].size(), 53u);
    EXPECT_EQ(table.script_digests[0], "'sha256-" + std::string(base64) + "'");
}

}  // namespace
}  // namespace tavra::app
