#include "app/asset_request.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include "core/url.hpp"

namespace tavra::app {
namespace {

// Length of the well-formed UTF-8 sequence at `pos`, or of its maximal invalid prefix (at least 1)
// as a negative number.
int utf8_sequence_at(std::string_view text, std::size_t pos) noexcept {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) return 1;
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0) low = 0xa0;
        if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;
    } else {
        return -1;
    }
    for (int i = 1; i < length; ++i) {
        if (pos + i >= text.size()) return -i;
        const unsigned char next = byte(pos + i);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xbf)) return -i;
    }
    return length;
}

// Each maximal invalid subpart becomes one U+FFFD, as browsers decode.
std::string replace_invalid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const int length = utf8_sequence_at(text, pos);
        if (length > 0) {
            out.append(text.substr(pos, static_cast<std::size_t>(length)));
            pos += static_cast<std::size_t>(length);
        } else {
            out.append("\xef\xbf\xbd");
            pos += static_cast<std::size_t>(-length);
        }
    }
    return out;
}

// "/" + the path's components joined by "/"; "\" separates too, and empty and "." components drop out.
std::string key_from_path(std::string_view path) {
    std::string key;
    std::size_t start = 0;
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
    if (!request_path.empty() && request_path.back() == '/') {
        request_path.remove_suffix(1);
    }
    std::string path = replace_invalid_utf8(core::percent_decode(request_path));
    if (path.empty()) {
        path = "index.html";
    } else if (path.front() == '/') {
        path.erase(0, 1);
    }
    const std::array<std::string, 4> candidates = {
        key_from_path(path),
        key_from_path(path + ".html"),
        key_from_path(path + "/index.html"),
        std::string("/index.html"),
    };
    for (const auto& key : candidates) {
        if (asset_lookup(table, key)) {
            return key;
        }
    }
    return AssetRequestError::not_found;
}

tavra::Result<std::vector<std::uint8_t>, AssetRequestError> brotli_decompress(std::span<const std::uint8_t> stream) {
    const std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!decoder) {
        return AssetRequestError::corrupt;
    }
    std::vector<std::uint8_t> out;
    std::array<std::uint8_t, 64 * 1024> chunk{};
    std::size_t available_in = stream.size();
    const std::uint8_t* next_in = stream.data();
    for (;;) {
        std::size_t available_out = chunk.size();
        std::uint8_t* next_out = chunk.data();
        const BrotliDecoderResult result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                                        &available_out, &next_out, nullptr);
        out.insert(out.end(), chunk.data(), next_out);
        if (result == BROTLI_DECODER_RESULT_SUCCESS) {
            // Bytes after the end of the stream mean the stored data is not one stream.
            return available_in == 0 ? tavra::Result<std::vector<std::uint8_t>, AssetRequestError>(std::move(out))
                                     : AssetRequestError::corrupt;
        }
        if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
            return AssetRequestError::corrupt;  // an error, or input that ends mid-stream
        }
    }
}

std::string_view asset_content_type(std::string_view key, std::span<const std::uint8_t> bytes) noexcept {
    static constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() >= kPngSignature.size() && std::equal(kPngSignature.begin(), kPngSignature.end(), bytes.begin())) {
        return "image/png";
    }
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
    auto bytes = brotli_decompress(*asset_lookup(table, *key));
    if (!bytes) {
        return bytes.error();
    }
    const std::string_view content_type = asset_content_type(*key, *bytes);
    return ServedAsset{std::move(*key), content_type, std::move(*bytes)};
}

}  // namespace tavra::app
