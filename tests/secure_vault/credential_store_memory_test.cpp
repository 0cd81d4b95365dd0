/*
 * Pins down the in-memory credential store that the vault tests use in place of a real keyring. It
 * checks the plain read, write and remove contract, then the switches that make calls fail on
 * purpose, then the size limits. Each test builds its own store, so no entries or failure switches
 * carry over.
 */
#include "secure_vault/credential_store_memory.hpp"

#include <gtest/gtest.h>

namespace tavra::vault {
namespace {

// The fields are service, user name and target name; reads and removes use the target name alone.
constexpr CredentialEntry kEntry{"service", "user", "user.service"};
// Zero bytes at both ends would expose a store that treated the secret as zero-terminated text.
const std::vector<std::uint8_t> kSecret{0x00, 0x01, 0xFF, 0x00};

TEST(MemoryCredentialStore, KeepsBytesAndReplacesByTargetName) {
    MemoryCredentialStore store;
    std::vector<std::uint8_t> read;
    EXPECT_EQ(store.read(kEntry.target_name, read), StoreOutcome::NotFound);
    ASSERT_EQ(store.write(kEntry, kSecret), StoreOutcome::Success);
    ASSERT_EQ(store.read(kEntry.target_name, read), StoreOutcome::Success);
    EXPECT_EQ(read, kSecret);
    // One byte replaces four, so bytes left over from the old secret would show in the next read.
    ASSERT_EQ(store.write(kEntry, std::vector<std::uint8_t>{9}), StoreOutcome::Success);
    ASSERT_EQ(store.read(kEntry.target_name, read), StoreOutcome::Success);
    EXPECT_EQ(read, std::vector<std::uint8_t>{9});
    EXPECT_EQ(store.remove(kEntry.target_name), StoreOutcome::Success);
    EXPECT_EQ(store.remove(kEntry.target_name), StoreOutcome::NotFound);
}

TEST(MemoryCredentialStore, FailsTheNthCallOfAnyKind) {
    MemoryCredentialStore store;
    // Calls are counted across kinds: the write is call 1, the read is call 2 and fails, and the
    // same read succeeds as call 3.
    store.fail_call_number(2);
    std::vector<std::uint8_t> read;
    EXPECT_EQ(store.write(kEntry, kSecret), StoreOutcome::Success);
    EXPECT_EQ(store.read(kEntry.target_name, read), StoreOutcome::Failed);
    EXPECT_EQ(store.read(kEntry.target_name, read), StoreOutcome::Success);
    // The failed call is counted as well.
    EXPECT_EQ(store.call_count(), 3u);
}

TEST(MemoryCredentialStore, FailsEachKindOnRequest) {
    MemoryCredentialStore store;
    store.put(kEntry.target_name, kSecret);
    std::vector<std::uint8_t> read;
    // The switch covers one kind of call and stays on; reads still work until their own switch is
    // set.
    store.fail_writes(true);
    EXPECT_EQ(store.write(kEntry, std::vector<std::uint8_t>{1}), StoreOutcome::Failed);
    EXPECT_EQ(store.read(kEntry.target_name, read), StoreOutcome::Success);
    store.fail_reads(true);
    EXPECT_EQ(store.read(kEntry.target_name, read), StoreOutcome::Failed);
    store.fail_deletes(true);
    EXPECT_EQ(store.remove(kEntry.target_name), StoreOutcome::Failed);
    // peek still answers while reads are set to fail, and shows that the refused write and remove
    // changed nothing.
    EXPECT_EQ(store.peek(kEntry.target_name), kSecret);
}

// Entries must move unchanged to the most restrictive store, so the same limits hold here.
TEST(MemoryCredentialStore, RefusesEntriesBeyondTheStoreLimits) {
    MemoryCredentialStore store;
    store.put(kEntry.target_name, kSecret);
    // The limit is inclusive: one byte more is refused, and exactly kMaxSecretBytes is accepted.
    EXPECT_EQ(store.write(kEntry, std::vector<std::uint8_t>(kMaxSecretBytes + 1)), StoreOutcome::Failed);
    EXPECT_EQ(store.write(kEntry, std::vector<std::uint8_t>(kMaxSecretBytes)), StoreOutcome::Success);

    const std::string long_user(kMaxUserNameBytes + 1, 'u');
    EXPECT_EQ(store.write(CredentialEntry{"s", long_user, "t"}, kSecret), StoreOutcome::Failed);
    // An empty target name is a failure for writes and reads, not an entry that is merely absent.
    EXPECT_EQ(store.write(CredentialEntry{"s", "u", ""}, kSecret), StoreOutcome::Failed);
    std::vector<std::uint8_t> read;
    EXPECT_EQ(store.read("", read), StoreOutcome::Failed);
    EXPECT_EQ(store.read(std::string(kMaxTargetNameBytes + 1, 't'), read), StoreOutcome::Failed);
}

}  // namespace
}  // namespace tavra::vault
