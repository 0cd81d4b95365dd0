/*
 * Turns the path of a page request into a decompressed asset and its content type.
 * serve_asset_request first settles on a key that exists in the table, then decodes the stream
 * stored under it, and last picks the type from the decoded bytes and the key. Errors from the
 * first two steps pass through unchanged.
 */
#include "app/asset_request.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include "core/log.hpp"
#include "core/text.hpp"
#include "core/url.hpp"

namespace tavra::app {
namespace {

// "/" + the path's components joined by "/"; "\" separates too, and empty and "." components drop out.
std::string key_from_path(std::string_view path) {
    // For example, "a//./b\c" becomes "/a/b/c". A ".." component is kept as ordinary text, not
    // resolved, and an empty path gives "/".
    std::string key;
    std::size_t start = 0;
    // The bound is inclusive so that an empty path or a trailing separator gets one last pass with
    // an empty component; start then moves past the size and ends the loop.
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view component = path.substr(start, end - start);
        if (!component.empty() && component != ".") {
            key.push_back('/');
            key.append(component);
        }
        start = end + 1;
    }
    return key.empty() ? std::string("/") : key;
}

}  // namespace

tavra::Result<std::string, AssetRequestError> resolve_asset_key(const EmbeddedAssetTable& table,
                                                                std::string_view request_path) {
    // Removes one slash at most, and before decoding, so an encoded trailing slash isn't removed
    // here.
    if (!request_path.empty() && request_path.back() == '/') {
        request_path.remove_suffix(1);
    }
    std::string path = core::utf8_with_replacement(core::percent_decode(request_path));
    if (path.empty()) {
        path = "index.html";
    } else if (path.front() == '/') {
        path.erase(0, 1);
    }
    // "/chat/" is "chat" by now and tries "/chat", "/chat.html", "/chat/index.html" and
    // "/index.html" in that order. The last one answers any unmatched path, so NotFound is
    // returned only when the table has no "/index.html" either.
    const std::array<std::string, 4> candidates = {
        key_from_path(path),
        key_from_path(path + ".html"),
        key_from_path(path + "/index.html"),
        std::string("/index.html"),
    };
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (asset_lookup(table, candidates[i])) {
            return candidates[i];
        }
        if (i + 1 < candidates.size()) {
            core::log_line(core::LogLevel::Debug, "asset " + candidates[i] + " not found, trying " + candidates[i + 1]);
        }
    }
    return AssetRequestError::NotFound;
}

tavra::Result<std::vector<std::uint8_t>, AssetRequestError> brotli_decompress(std::span<const std::uint8_t> stream) {
    const std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!decoder) {
        return AssetRequestError::Corrupt;
    }
    std::vector<std::uint8_t> out;
    std::array<std::uint8_t, 64 * 1024> chunk{};
    std::size_t available_in = stream.size();
    const std::uint8_t* next_in = stream.data();
    // Each pass refills the same chunk, while next_in and available_in carry the input position
    // over. An output of 150 KiB is collected as 64, 64 and 22 KiB.
    for (;;) {
        std::size_t available_out = chunk.size();
        std::uint8_t* next_out = chunk.data();
        const BrotliDecoderResult result =
            BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        // next_out has moved just past the last byte written, so only fresh output is appended,
        // even from a partly filled chunk.
        out.insert(out.end(), chunk.data(), next_out);
        if (result == BROTLI_DECODER_RESULT_SUCCESS) {
            // Bytes after the end of the stream mean the stored data is not one stream.
            return available_in == 0 ? tavra::Result<std::vector<std::uint8_t>, AssetRequestError>(std::move(out))
                                     : AssetRequestError::Corrupt;
        }
        // The whole input was offered at once, so a request for more can't be met and counts as
        // corrupt.
        if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
            return AssetRequestError::Corrupt;  // an error, or input that ends mid-stream
        }
    }
}

std::string_view asset_content_type(std::string_view key, std::span<const std::uint8_t> bytes) noexcept {
    static constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The signature wins over the extension, so PNG data under a ".js" key is still "image/png".
    // The size test comes first because std::equal would read past the end of shorter data.
    if (bytes.size() >= kPngSignature.size() && std::equal(kPngSignature.begin(), kPngSignature.end(), bytes.begin())) {
        return "image/png";
    }
    // The comparison is case-sensitive: a key ending in ".HTML" falls through to
    // "application/octet-stream".
    const auto ends_with = [&](std::string_view suffix) {
        return key.size() >= suffix.size() && key.substr(key.size() - suffix.size()) == suffix;
    };
    if (ends_with(".html")) return "text/html";
    if (ends_with(".js")) return "text/javascript";
    if (ends_with(".css")) return "text/css";
    if (ends_with(".png")) return "image/png";
    return "application/octet-stream";
}

tavra::Result<ServedAsset, AssetRequestError> serve_asset_request(const EmbeddedAssetTable& table,
                                                                  std::string_view request_path) {
    auto key = resolve_asset_key(table, request_path);
    if (!key) {
        return key.error();
    }
    // The lookup is dereferenced unchecked because resolve_asset_key has just found this key in
    // the same table.
    auto bytes = brotli_decompress(*asset_lookup(table, *key));
    if (!bytes) {
        return bytes.error();
    }
    // Worked out before key and bytes are moved from. The view refers to a string literal, so it
    // outlives both.
    const std::string_view content_type = asset_content_type(*key, *bytes);
    return ServedAsset{std::move(*key), content_type, std::move(*bytes)};
}

}  // namespace tavra::app
