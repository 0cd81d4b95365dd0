/*
 * Tests the way from a requested path to a served asset: the path is normalised, looked up, and on
 * a miss replaced by fallback candidates, with the page /index.html as the last. Tests on the
 * embedded table compare served bytes and types with the built web files. The order of the
 * fallbacks, their logging and damaged data need tables of chosen keys, which FallbackTable builds
 * with a real perfect hash index around the page's stored stream. The logging test swaps the
 * process-wide log sink and puts it back before comparing.
 */
#include "app/asset_request.hpp"

#include "core/log.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tavra::app {
namespace {

// The key starts with a slash, so it is appended to the directory as it is. A file that cannot be
// opened gives no bytes, which then differ from the served asset.
std::vector<std::uint8_t> built_file(const std::string& key) {
    std::ifstream in(std::string(TAVRA_WEB_DIST_DIR) + key, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(AssetRequest, ServesEachAssetWithItsContentType) {
    const EmbeddedAssetTable table = embedded_asset_table();
    struct Case {
        std::string path;
        std::string key;
        std::string_view content_type;
    };
    const std::vector<Case> cases = {
        {"", "/index.html", "text/html"},
        {"/", "/index.html", "text/html"},
        {"/index.html", "/index.html", "text/html"},
        {"/assets/index-B9ALSfUC.js", "/assets/index-B9ALSfUC.js", "text/javascript"},
        {"/assets/index-Bw72MzuP.css", "/assets/index-Bw72MzuP.css", "text/css"},
        {"/assets/vorn-character-DoFEy2VD.png", "/assets/vorn-character-DoFEy2VD.png", "image/png"},
    };
    for (const auto& c : cases) {
        const auto served = serve_asset_request(table, c.path);
        ASSERT_TRUE(served.ok()) << c.path;
        EXPECT_EQ(served->key, c.key) << c.path;
        EXPECT_EQ(served->content_type, c.content_type) << c.path;
        EXPECT_EQ(served->bytes, built_file(c.key)) << c.path;
    }
}

TEST(AssetRequest, NormalisesThePathBeforeLookingItUp) {
    const EmbeddedAssetTable table = embedded_asset_table();
    const std::string script = "/assets/index-B9ALSfUC.js";
    // Each spelling has to lead to the same key: a trailing slash, an escaped slash or hyphen, a
    // backslash, doubled slashes, dot segments and a missing leading slash.
    for (const std::string path :
         {"/assets/index-B9ALSfUC.js/", "/assets%2Findex-B9ALSfUC.js", "/assets/index%2DB9ALSfUC.js",
          "/assets\\index-B9ALSfUC.js", "//assets//index-B9ALSfUC.js", "/./assets/./index-B9ALSfUC.js",
          "assets/index-B9ALSfUC.js"}) {
        const auto key = resolve_asset_key(table, path);
        ASSERT_TRUE(key.ok()) << path;
        EXPECT_EQ(*key, script) << path;
    }
}

TEST(AssetRequest, UnknownPathsFallBackToThePage) {
    const EmbeddedAssetTable table = embedded_asset_table();
    for (const std::string path : {"/assets/", "/assets/missing.js", "/index", "/settings", "/%FF%FE", "/%zz",
                                   "/../index.html", "/assets/index-B9ALSfUC.js/extra"}) {
        // A path without an asset is answered with the page and not with an error, even when the
        // path extends an existing file's name or holds a malformed escape such as %zz.
        const auto served = serve_asset_request(table, path);
        ASSERT_TRUE(served.ok()) << path;
        EXPECT_EQ(served->key, "/index.html") << path;
        EXPECT_EQ(served->content_type, "text/html") << path;
    }
}

// A table whose keys tell the fallbacks apart; every entry holds the page's stream.
struct FallbackTable {
    // The table refers to entries without owning them, so the vectors are kept as members and a
    // fixture has to live as long as its table is used.
    std::vector<std::string> keys;
    std::vector<AssetEntry> entries;
    std::vector<DisplacementPair> displacements;
    EmbeddedAssetTable table;

    explicit FallbackTable(std::vector<std::string> names, std::span<const std::uint8_t> data)
        : keys(std::move(names)) {
        const std::vector<std::string_view> views(keys.begin(), keys.end());
        const auto index = build_perfect_hash_index(views);
        EXPECT_TRUE(index.has_value());
        entries.resize(keys.size());
        for (std::size_t i = 0; i < keys.size(); ++i) {
            // A lookup goes to the slot the hash gives for a key, so each entry is stored at its
            // key's slot and not in the order of the names.
            entries[index->slot_of_key[i]] = AssetEntry{keys[i], data};
        }
        displacements = index->displacements;
        table = EmbeddedAssetTable{index->hash_key, displacements, entries, {}};
    }
};

TEST(AssetRequest, TriesTheFallbacksInOrder) {
    const auto page = *asset_lookup(embedded_asset_table(), "/index.html");
    // /docs exists both as /docs.html and as /docs/index.html, which shows that the .html name is
    // tried first; /guide has only the index form and shows the second step.
    const FallbackTable fixture(
        {"/docs.html", "/docs/index.html", "/guide/index.html", "/index.html", "/\xef\xbf\xbd.html"}, page);
    // For example, /docs/ loses its trailing slash, misses as /docs and is found as /docs.html.
    // /missing misses in all three forms and ends at the page.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/docs", "/docs.html"},
        {"/docs/", "/docs.html"},
        {"/guide", "/guide/index.html"},
        {"/guide/", "/guide/index.html"},
        {"/docs/index.html", "/docs/index.html"},
        {"/missing", "/index.html"},
        {"/%FF", "/\xef\xbf\xbd.html"},        // an invalid byte reads as U+FFFD
        {"/%F0%9F%98", "/\xef\xbf\xbd.html"},  // so does a cut-off sequence, once
        {"/%C0%AF", "/index.html"},            // two invalid bytes are two U+FFFD
    };
    for (const auto& [path, expected] : cases) {
        const auto key = resolve_asset_key(fixture.table, path);
        ASSERT_TRUE(key.ok()) << path;
        EXPECT_EQ(*key, expected) << path;
    }

    // Without /index.html in the table the last fallback misses as well, and only then is the
    // request an error.
    const FallbackTable without_page({"/docs.html"}, page);
    const auto missing = serve_asset_request(without_page.table, "/missing");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), AssetRequestError::NotFound);
}

// The sink lambda captures nothing, so the lines it collects are kept in a static that the test
// clears before use.
std::vector<std::pair<core::LogLevel, std::string>>& logged_lines() {
    static std::vector<std::pair<core::LogLevel, std::string>> lines;
    return lines;
}

TEST(AssetRequest, EachFallbackIsLogged) {
    logged_lines().clear();
    core::set_log_sink([](core::LogLevel level, std::string_view message) noexcept {
        logged_lines().emplace_back(level, std::string(message));
    });
    const auto page = *asset_lookup(embedded_asset_table(), "/index.html");
    const FallbackTable fixture({"/guide/index.html", "/index.html"}, page);

    ASSERT_TRUE(resolve_asset_key(fixture.table, "/index.html").ok());
    EXPECT_TRUE(logged_lines().empty()) << "a direct hit is no fallback";

    ASSERT_TRUE(resolve_asset_key(fixture.table, "/guide").ok());
    ASSERT_TRUE(resolve_asset_key(fixture.table, "/missing").ok());
    core::set_log_sink(nullptr);
    // A line is written for each miss and names the next candidate. /guide is found at its third
    // name and gives two lines; /missing goes on to the page and gives three.
    const std::vector<std::pair<core::LogLevel, std::string>> expected = {
        {core::LogLevel::Debug, "asset /guide not found, trying /guide.html"},
        {core::LogLevel::Debug, "asset /guide.html not found, trying /guide/index.html"},
        {core::LogLevel::Debug, "asset /missing not found, trying /missing.html"},
        {core::LogLevel::Debug, "asset /missing.html not found, trying /missing/index.html"},
        {core::LogLevel::Debug, "asset /missing/index.html not found, trying /index.html"},
    };
    EXPECT_EQ(logged_lines(), expected);
}

TEST(AssetRequest, ABrokenStreamIsReportedNotServed) {
    const auto page = *asset_lookup(embedded_asset_table(), "/index.html");
    const std::vector<std::uint8_t> garbage = {0x1b, 0xff, 0xff, 0xff, 0x00};
    const std::vector<std::uint8_t> truncated(page.begin(),
                                              page.begin() + static_cast<std::ptrdiff_t>(page.size() / 2));
    std::vector<std::uint8_t> trailing(page.begin(), page.end());
    trailing.push_back(0);
    // Three kinds of damage: bytes that are no stream, the first half of a stream, and a complete
    // stream followed by one extra byte. The last shows that leftover input counts as corrupt even
    // though the page itself could be decoded.
    for (const auto& data : {garbage, truncated, trailing}) {
        const FallbackTable fixture({"/index.html"}, data);
        const auto served = serve_asset_request(fixture.table, "/");
        ASSERT_FALSE(served.ok());
        EXPECT_EQ(served.error(), AssetRequestError::Corrupt);
    }
}

TEST(AssetRequest, ContentTypeComesFromThePngSignatureFirst) {
    const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0};
    const std::vector<std::uint8_t> text = {'<', 'p', '>'};
    // The PNG signature outweighs the .js name. The checks below use the same bytes under four
    // names, so there only the extension can make the difference, and an unknown one gives the
    // generic binary type.
    EXPECT_EQ(asset_content_type("/assets/file.js", png), "image/png");
    EXPECT_EQ(asset_content_type("/page.html", text), "text/html");
    EXPECT_EQ(asset_content_type("/script.js", text), "text/javascript");
    EXPECT_EQ(asset_content_type("/style.css", text), "text/css");
    EXPECT_EQ(asset_content_type("/data.bin", text), "application/octet-stream");
}

}  // namespace
}  // namespace tavra::app
