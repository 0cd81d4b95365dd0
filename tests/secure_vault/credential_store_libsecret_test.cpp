// The Secret Service store against a real gnome-keyring. CTest starts every case through
// scripts/with-keyring.sh, which gives it a private session bus, an unlocked throw-away keyring and
// a temporary HOME; outside that wrapper the suite refuses to run rather than touch a real keyring.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "secure_vault/credential_store.hpp"
#include "secure_vault/credential_vault.hpp"
#include "vault_test_support.hpp"

extern char** environ;

namespace tavra::vault {
namespace {

constexpr CredentialEntry kEntry{"tavra.keyring.test", "user", "user.tavra.keyring.test"};
constexpr CredentialEntry kOtherEntry{"tavra.keyring.test", "other", "other.tavra.keyring.test"};

std::vector<std::uint8_t> every_byte_value() {
    std::vector<std::uint8_t> bytes{0x00, 0x00};  // leading zeros: the text API would stop here
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<std::uint8_t>(b));
    bytes.push_back(0x00);
    return bytes;
}

class SecretServiceStore : public ::testing::Test {
protected:
    void SetUp() override {
        const char* scratch = std::getenv("TAVRA_THROWAWAY_KEYRING");
        ASSERT_NE(scratch, nullptr) << "run this suite through scripts/with-keyring.sh (CTest does)";
        const char* home = std::getenv("HOME");
        ASSERT_TRUE(home != nullptr && std::string_view(home).starts_with(scratch)) << "HOME is not the throw-away one";
        scratch_ = scratch;
        store_ = make_secret_service_store();
        for (const auto* entry :
             {&kEntry, &kOtherEntry, &kConnectionRecordEntry, &kPairingKeyEntry, &kPairingRefreshTokenEntry}) {
            ASSERT_NE(store_->remove(entry->target_name), StoreOutcome::Failed) << "no keyring reachable";
        }
    }

    std::string scratch_;
    std::unique_ptr<CredentialStore> store_;
};

TEST_F(SecretServiceStore, ReadsBackEveryByteExactly) {
    const auto secret = every_byte_value();
    ASSERT_EQ(store_->write(kEntry, secret), StoreOutcome::Success);
    std::vector<std::uint8_t> read;
    ASSERT_EQ(store_->read(kEntry.target_name, read), StoreOutcome::Success);
    EXPECT_EQ(read, secret);
}

TEST_F(SecretServiceStore, ReplacesByTargetNameAndDeletes) {
    ASSERT_EQ(store_->write(kEntry, every_byte_value()), StoreOutcome::Success);
    ASSERT_EQ(store_->write(kOtherEntry, std::vector<std::uint8_t>{0xAA}), StoreOutcome::Success);
    const std::vector<std::uint8_t> shorter{0xFE, 0x00, 0x01};
    ASSERT_EQ(store_->write(kEntry, shorter), StoreOutcome::Success);

    std::vector<std::uint8_t> read;
    ASSERT_EQ(store_->read(kEntry.target_name, read), StoreOutcome::Success);
    EXPECT_EQ(read, shorter);
    ASSERT_EQ(store_->read(kOtherEntry.target_name, read), StoreOutcome::Success);
    EXPECT_EQ(read, std::vector<std::uint8_t>{0xAA});

    EXPECT_EQ(store_->remove(kEntry.target_name), StoreOutcome::Success);
    EXPECT_EQ(store_->read(kEntry.target_name, read), StoreOutcome::NotFound);
    EXPECT_EQ(store_->remove(kEntry.target_name), StoreOutcome::NotFound);
    ASSERT_EQ(store_->read(kOtherEntry.target_name, read), StoreOutcome::Success);
    EXPECT_EQ(read, std::vector<std::uint8_t>{0xAA});
}

TEST_F(SecretServiceStore, MissingEntryIsNotFound) {
    std::vector<std::uint8_t> read;
    EXPECT_EQ(store_->read("never-written.tavra.keyring.test", read), StoreOutcome::NotFound);
    EXPECT_TRUE(read.empty());
    EXPECT_EQ(store_->remove("never-written.tavra.keyring.test"), StoreOutcome::NotFound);
}

// The vault's entries survive the keyring unchanged, and a new store object finds them.
TEST_F(SecretServiceStore, VaultEntriesRoundTrip) {
    const std::string connection_key = ensure_connection_device_key(*store_).value();
    ASSERT_EQ(store_connection_refresh_token(*store_, testing::connection_token('k')), VaultCode::Success);
    const std::string pairing_key = ensure_pairing_device_key(*store_).value();
    ASSERT_EQ(store_pairing_refresh_token(*store_, testing::pairing_token('p')), VaultCode::Success);

    const auto again = make_secret_service_store();
    EXPECT_EQ(ensure_connection_device_key(*again).value(), connection_key);
    EXPECT_EQ(read_connection_refresh_token(*again).value()->view(), testing::connection_token('k'));
    EXPECT_EQ(ensure_pairing_device_key(*again).value(), pairing_key);
    EXPECT_EQ(read_pairing_refresh_token(*again).value()->view(), testing::pairing_token('p'));

    std::vector<std::uint8_t> record;
    ASSERT_EQ(again->read(kConnectionRecordEntry.target_name, record), StoreOutcome::Success);
    EXPECT_EQ(record.size(), 212u);  // 106 UTF-16 code units

    EXPECT_EQ(delete_connection_record(*again), VaultCode::Success);
    EXPECT_EQ(delete_pairing_refresh_token(*again), VaultCode::Success);
    EXPECT_FALSE(has_connection_refresh_token(*again).value());
    EXPECT_EQ(ensure_pairing_device_key(*again).value(), pairing_key);
}

// Without a reachable Secret Service every call is a failure: no plaintext fallback, and "absent"
// is never reported for a store that could not be asked. Run in a child process, since a process
// keeps its first bus connection.
TEST_F(SecretServiceStore, NoKeyringRunningIsAStoreFailure) {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!std::string_view(*entry).starts_with("DBUS_SESSION_BUS_ADDRESS=")) variables.emplace_back(*entry);
    }
    variables.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + scratch_ + "/no-such-bus");
    std::vector<char*> envp;
    for (auto& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string program = TAVRA_CREDENTIAL_STORE_PROBE;
    char* argv[] = {program.data(), nullptr};

    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace tavra::vault
