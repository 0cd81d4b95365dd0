// Build-time generator of the embedded asset table: compresses each file of the web build as one
// Brotli stream, indexes the keys with a perfect hash, digests the shell's bridge script, and
// writes all of it as a C++ source file, with the shell's other page scripts as they are, each
// behind an accessor of its own name.
//
//   asset_table_gen --output FILE.cpp --bridge shell-bridge.js --asset /KEY=FILE [--asset ...]
//                   [--script ACCESSOR=FILE ...]

#include <brotli/encode.h>
#include <sodium.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/perfect_hash.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Asset {
    std::string key;
    std::string path;
    Bytes raw;
    Bytes compressed;
};

// A script embedded as it is, named by the accessor function that returns it.
struct Script {
    std::string accessor;
    std::string path;
    Bytes text;
};

std::optional<Bytes> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes;
}

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::optional<Bytes> brotli_compress(const Bytes& raw, std::string_view key) {
    const bool text = ends_with(key, ".html") || ends_with(key, ".js") || ends_with(key, ".css");
    std::size_t size = BrotliEncoderMaxCompressedSize(raw.size());
    if (size == 0) {
        size = raw.size() + 1024;
    }
    Bytes out(size);
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_MAX_WINDOW_BITS,
                               text ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC, raw.size(), raw.data(), &size,
                               out.data())) {
        return std::nullopt;
    }
    out.resize(size);
    return out;
}

std::string script_digest(const Bytes& script) {
    std::uint8_t digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, script.data(), script.size());
    char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    return "'sha256-" + std::string(base64) + "'";
}

void write_byte_array(std::ostream& out, std::string_view name, const Bytes& bytes) {
    out << "constexpr std::uint8_t " << name << "[] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out << (i % 20 == 0 ? "\n    " : " ") << static_cast<unsigned>(bytes[i]) << ',';
    }
    out << "\n};\n";
}

// Keys are paths of our own build; anything that would need escaping in a C++ literal is refused.
bool is_plain_key(std::string_view key) {
    if (key.empty() || key.front() != '/') {
        return false;
    }
    for (const char c : key) {
        if (c < 0x21 || c > 0x7e || c == '"' || c == '\\') {
            return false;
        }
    }
    return true;
}

// Accessors become function names in the generated source.
bool is_plain_identifier(std::string_view name) {
    if (name.empty() || (name.front() >= '0' && name.front() <= '9')) {
        return false;
    }
    for (const char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) {
            return false;
        }
    }
    return true;
}

void write_script_accessor(std::ostream& out, std::string_view accessor, std::string_view array) {
    out << "std::string_view " << accessor << "() noexcept {\n"
        << "    return std::string_view(reinterpret_cast<const char*>(" << array << "), sizeof " << array << ");\n"
        << "}\n\n";
}

int fail(const std::string& message) {
    std::cerr << "asset_table_gen: " << message << '\n';
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string output_path;
    std::string bridge_path;
    std::vector<Asset> assets;
    std::vector<Script> scripts;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view flag = argv[i];
        const std::string value = argv[i + 1];
        if (flag == "--output") {
            output_path = value;
        } else if (flag == "--bridge") {
            bridge_path = value;
        } else if (flag == "--asset") {
            const auto equals = value.find('=');
            if (equals == std::string::npos) {
                return fail("--asset takes /KEY=FILE, got " + value);
            }
            assets.push_back(Asset{value.substr(0, equals), value.substr(equals + 1), {}, {}});
        } else if (flag == "--script") {
            const auto equals = value.find('=');
            if (equals == std::string::npos || !is_plain_identifier(value.substr(0, equals))) {
                return fail("--script takes ACCESSOR=FILE, got " + value);
            }
            scripts.push_back(Script{value.substr(0, equals), value.substr(equals + 1), {}});
        } else {
            return fail("unknown argument " + std::string(flag));
        }
    }
    if (argc % 2 == 0 || output_path.empty() || bridge_path.empty() || assets.empty()) {
        return fail(
            "usage: --output FILE.cpp --bridge FILE.js --asset /KEY=FILE [--asset ...] [--script ACCESSOR=FILE ...]");
    }
    if (sodium_init() < 0) {
        return fail("libsodium did not start");
    }

    std::vector<std::string_view> keys;
    for (auto& asset : assets) {
        if (!is_plain_key(asset.key)) {
            return fail("bad key " + asset.key);
        }
        auto raw = read_file(asset.path);
        if (!raw) {
            return fail("cannot read " + asset.path);
        }
        auto compressed = brotli_compress(*raw, asset.key);
        if (!compressed) {
            return fail("cannot compress " + asset.path);
        }
        asset.raw = std::move(*raw);
        asset.compressed = std::move(*compressed);
        keys.push_back(asset.key);
    }
    const auto bridge = read_file(bridge_path);
    if (!bridge) {
        return fail("cannot read " + bridge_path);
    }
    for (auto& script : scripts) {
        auto text = read_file(script.path);
        if (!text) {
            return fail("cannot read " + script.path);
        }
        script.text = std::move(*text);
    }
    const auto index = tavra::app::build_perfect_hash_index(keys);
    if (!index) {
        return fail("no perfect-hash index for these keys (repeated key?)");
    }

    std::ostringstream out;
    out << "// Generated by asset_table_gen from the web build. Do not edit.\n"
           "#include \"app/embedded_assets.hpp\"\n\n"
           "namespace tavra::app {\nnamespace {\n\n";
    for (std::size_t i = 0; i < assets.size(); ++i) {
        out << "// " << assets[i].key << ": " << assets[i].raw.size() << " bytes, stored as "
            << assets[i].compressed.size() << "\n";
        write_byte_array(out, "kAsset" + std::to_string(i), assets[i].compressed);
    }
    std::vector<std::size_t> key_at_slot(assets.size());
    for (std::size_t i = 0; i < assets.size(); ++i) {
        key_at_slot[index->slot_of_key[i]] = i;
    }
    out << "\nconstexpr AssetEntry kEntries[] = {\n";
    for (const std::size_t i : key_at_slot) {
        out << "    {\"" << assets[i].key << "\", kAsset" << i << "},\n";
    }
    out << "};\n\nconstexpr DisplacementPair kDisplacements[] = {\n";
    for (const auto& pair : index->displacements) {
        out << "    {" << pair.d1 << "U, " << pair.d2 << "U},\n";
    }
    out << "};\n\nconstexpr std::string_view kScriptDigests[] = {\"" << script_digest(*bridge) << "\"};\n\n";
    write_byte_array(out, "kShellBridge", *bridge);
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        write_byte_array(out, "kScript" + std::to_string(i), scripts[i].text);
    }
    out << "\n}  // namespace\n\n"
           "EmbeddedAssetTable embedded_asset_table() noexcept {\n"
           "    return EmbeddedAssetTable{"
        << index->hash_key << "ULL, kDisplacements, kEntries, kScriptDigests};\n}\n\n";
    write_script_accessor(out, "shell_bridge_script", "kShellBridge");
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        write_script_accessor(out, scripts[i].accessor, "kScript" + std::to_string(i));
    }
    out << "}  // namespace tavra::app\n";

    std::ofstream file(output_path, std::ios::binary | std::ios::trunc);
    file << out.str();
    file.close();
    if (!file) {
        return fail("cannot write " + output_path);
    }
    std::size_t stored = 0;
    for (const auto& asset : assets) {
        std::printf("%-40s %8zu bytes -> %7zu stored\n", asset.key.c_str(), asset.raw.size(), asset.compressed.size());
        stored += asset.compressed.size();
    }
    std::printf("%-40s %8s          %7zu stored\n", "all assets", "", stored);
    return 0;
}
