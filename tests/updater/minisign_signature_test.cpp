/*
 * Signs one small package in both of minisign's forms and checks that an untouched signature
 * verifies while altered or unreadable ones give the expected failure. The fixture writes the
 * package and makes a second key, the stranger, next to the release test key. Its verify helper
 * takes a signature file's text through the whole path: wrap it in base64, read it, then check it
 * against the file's bytes and a public key. The helpers lines and joined take a signature file
 * apart and rebuild it, so a test can change one line and leave the rest valid.
 */
#include "updater/minisign_signature.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>

#include "core/base64.hpp"
#include "support/update/minisign_tool.hpp"

namespace tavra::updater {
namespace {

using test::base64_of;
namespace fs = std::filesystem;

class MinisignSignatures : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folders.
        folder_ = fs::temp_directory_path() / ("minisign-test-" + std::to_string(getpid()));
        fs::create_directories(folder_);
        file_ = folder_ / "package";
        test::write_text(file_, package_);
        stranger_ = test::generate_key(folder_, "stranger");
        // A fatal failure in SetUp makes the framework skip the test body, so no test goes on with
        // an empty stranger key; TearDown still runs.
        ASSERT_FALSE(stranger_.secret_key.empty()) << "minisign could not make a key";
    }
    void TearDown() override { fs::remove_all(folder_); }

    // The signature file's lines, to alter one of them.
    static std::vector<std::string> lines(const std::string& file) {
        std::vector<std::string> out;
        std::istringstream in(file);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    static std::string joined(const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& line : lines) text += line + "\n";
        return text;
    }

    // A signature that cannot be read and one that does not verify come back through the same
    // Result, so a test can compare either with one expected SignatureFailure. A key that cannot
    // be read is a failure of the test itself.
    Result<void, SignatureFailure> verify(const std::string& signature_file, const std::string& file,
                                          const test::SigningKey& key) {
        const auto public_key = read_minisign_public_key(key.public_key_base64());
        EXPECT_TRUE(public_key.ok());
        const auto signature = read_minisign_signature(base64_of(signature_file));
        if (!signature) return signature.error();
        return verify_minisign(*public_key, *signature, core::as_bytes(file));
    }

    fs::path folder_;
    fs::path file_;
    // The literal is split because E is a hexadecimal digit: written together, it would be taken
    // into the \x7f escape. The length 17 is that one byte plus the 16 characters after it, which
    // makes the package 5017 bytes in all.
    std::string package_ = std::string(
                               "\x7f"
                               "ELF new program ",
                               17) +
                           std::string(5000, 'p');
    test::SigningKey key_ = test::release_test_key();
    test::SigningKey stranger_;
};

TEST_F(MinisignSignatures, BothFormsVerifyAndEveryAlterationIsRefused) {
    for (const bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "Ed, over the file" : "ED, over its BLAKE2b-512 digest");
        const std::string signature = test::sign_file(key_, file_, legacy, "timestamp:1\tfile:package\tversion:2.4.20");
        ASSERT_FALSE(signature.empty());
        const auto read = read_minisign_signature(base64_of(signature));
        ASSERT_TRUE(read.ok());
        EXPECT_EQ(read->algorithm, legacy ? SignatureAlgorithm::Plain : SignatureAlgorithm::Prehashed);
        EXPECT_EQ(signed_version(*read), "2.4.20");
        EXPECT_TRUE(verify(signature, package_, key_).ok());

        std::string tampered_file = package_;
        // Byte 100 lies in the run of p, and flipping its lowest bit makes it a q; the length
        // stays 5017, so the content alone differs.
        tampered_file[100] ^= 1;
        auto comment = lines(signature);
        comment[2] = "trusted comment: timestamp:1\tfile:package\tversion:2.4.21";
        const std::string by_stranger = test::sign_file(stranger_, file_, legacy, "timestamp:1");
        // The stranger's signature bytes under the release key's id: only the signature check tells.
        auto forged = lines(by_stranger);
        {
            auto bytes = *core::base64_decode(forged[1]);
            const auto ours = *core::base64_decode(lines(signature)[1]);
            // The decoded line holds two algorithm bytes, eight key id bytes and then the 64 byte
            // signature, so copying bytes 2 to 9 swaps the id and nothing else.
            std::copy(ours.begin() + 2, ours.begin() + 10, bytes.begin() + 2);
            forged[1] = core::base64_encode(bytes);
        }
        auto global = lines(signature);
        {
            auto bytes = *core::base64_decode(global[3]);
            bytes[0] ^= 1;
            global[3] = core::base64_encode(bytes);
        }
        // The cases also fix which failure is reported first. The forged file's global signature
        // is the stranger's too and could not verify under the release key, yet the expected
        // answer is FileNotSigned, not CommentNotSigned.
        const struct {
            const char* what;
            std::string signature;
            std::string file;
            SignatureFailure failure;
        } refused[] = {
            {"tampered file", signature, tampered_file, SignatureFailure::FileNotSigned},
            {"tampered trusted comment", joined(comment), package_, SignatureFailure::CommentNotSigned},
            {"altered global signature", joined(global), package_, SignatureFailure::CommentNotSigned},
            {"another key", by_stranger, package_, SignatureFailure::OtherKey},
            {"another key under our key id", joined(forged), package_, SignatureFailure::FileNotSigned},
        };
        for (const auto& c : refused) {
            SCOPED_TRACE(c.what);
            const auto verified = verify(c.signature, c.file, key_);
            ASSERT_FALSE(verified.ok());
            EXPECT_EQ(verified.error(), c.failure);
        }
    }
}

TEST_F(MinisignSignatures, UnreadableFilesAreRefused) {
    const std::string signature = test::sign_file(key_, file_, false, "timestamp:1");
    auto algorithm = lines(signature);
    {
        auto bytes = *core::base64_decode(algorithm[1]);
        // The two bytes become EX, which is neither Ed nor ED, while the line keeps its length and
        // stays valid base64.
        bytes[1] = 'X';
        algorithm[1] = core::base64_encode(bytes);
    }
    for (const std::string& text : {std::string(""), std::string("not base64!"), base64_of("untrusted comment: x\n"),
                                    base64_of(joined(algorithm)), base64_of(signature.substr(0, 140)),
                                    base64_of(test::file_text(key_.public_key))}) {
        SCOPED_TRACE(text);
        const auto read = read_minisign_signature(text);
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error(), SignatureFailure::MalformedSignature);
    }
    // A signature's trusted comment that names no version states none.
    EXPECT_EQ(signed_version(*read_minisign_signature(base64_of(signature))), std::nullopt);
    // The two readers do not accept each other's files: a key file was refused as a signature
    // above, and here a signature file is refused as a key.
    EXPECT_EQ(read_minisign_public_key(base64_of(signature)).error(), SignatureFailure::MalformedKey);
    EXPECT_EQ(read_minisign_public_key("").error(), SignatureFailure::MalformedKey);
}

}  // namespace
}  // namespace tavra::updater
