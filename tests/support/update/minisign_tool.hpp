#pragma once

// Signs files with Debian's minisign program, so that the verifier is checked against an
// independent signer, and hands back what a release description carries: the standard base64 of
// the signature file (or of a public-key file).

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/base64.hpp"

namespace tavra::updater::test {

namespace fs = std::filesystem;

inline std::string file_text(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

inline void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

inline std::string base64_of(const std::string& text) { return core::base64_encode(core::as_bytes(text)); }

struct SigningKey {
    fs::path secret_key;
    fs::path public_key;
    [[nodiscard]] std::string public_key_base64() const { return base64_of(file_text(public_key)); }
};

// The release key the simulated builds trust.
inline SigningKey release_test_key() {
    const fs::path folder = fs::path(TAVRA_RELEASE_KEY_DIR);
    return {folder / "release-test.key", folder / "release-test.pub"};
}

// A key of its own, made in `folder`; empty paths when minisign fails.
inline SigningKey generate_key(const fs::path& folder, const std::string& name) {
    SigningKey key{folder / (name + ".key"), folder / (name + ".pub")};
    const std::string command = std::string(TAVRA_MINISIGN_PATH) + " -G -W -f -p '" + key.public_key.string() +
                                "' -s '" + key.secret_key.string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return {};
    return key;
}

// minisign's signature file for `file`: prehashed ("ED", minisign's default) or, with `legacy`, over the
// file itself ("Ed"). Empty when minisign fails.
inline std::string sign_file(const SigningKey& key, const fs::path& file, bool legacy,
                             const std::string& trusted_comment) {
    const fs::path signature = file.string() + ".minisig";
    fs::remove(signature);
    const std::string command = std::string(TAVRA_MINISIGN_PATH) + " -S " + (legacy ? "-l " : "") + "-s '" +
                                key.secret_key.string() + "' -m '" + file.string() + "' -x '" + signature.string() +
                                "' -t '" + trusted_comment + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return {};
    return file_text(signature);
}

}  // namespace tavra::updater::test
