/*
 * Pins how the shared connection state changes when a stored record is loaded, a failed
 * authorization is reset or the connection is forgotten. The state holds a status, a slot for a
 * pending attempt and a login flag, each behind its own lock, plus a separate refresh lock. The
 * token record lives in a credential store, here an in-memory one that can be told to fail. Each
 * test checks what an operation changes and also what it must leave alone, including when a lock
 * is broken.
 */
#include "quorvane_client/connection_state.hpp"

#include <gtest/gtest.h>

#include "break_lock.hpp"
#include "secure_vault/credential_store_memory.hpp"
#include "secure_vault/credential_vault.hpp"
#include "secure_vault/refresh_token_shape.hpp"
#include "secure_vault/utf16le.hpp"

namespace tavra::quorvane {
namespace {

using vault::MemoryCredentialStore;

// Unpadded base64url: 32 bytes take 43 characters. Adding "=" therefore makes the key malformed in
// the cases below.
const std::string kKeyText = "nWGxne_9WmC6hEr0kuwsxERJxWl7MmkZcDusAxyuf2A";  // 32 bytes
// The prefix must be followed by exactly this many characters for the "malformed token" case to
// work, which adds just one more.
const std::string kToken = std::string(vault::kConnectionRefreshTokenPrefix) + std::string(43, 'r');

// Writes straight to the store in UTF-16LE under the record's target name, so malformed records
// can be planted as well.
void put_record(MemoryCredentialStore& store, const std::string& text) {
    store.put(vault::kConnectionRecordEntry.target_name, vault::encode_utf16le(text));
}

// The contents are filler: the tests look only at whether the slot is filled.
PendingAuthorization attempt() {
    return PendingAuthorization{"request", core::SecretText(std::string(43, 's')),
                                core::SecretText(std::string(43, 'v')), "challenge"};
}

const ConnectionStatus kConnected{
    ConnectionWord::Connected, BrowserWord::Opened, {"desktop:chat:write", "desktop:bootstrap"}};
const ConnectionStatus kNotConnected{ConnectionWord::NotConnected, BrowserWord::NotOpened, {}};
const ConnectionStatus kFailed{ConnectionWord::Failed, BrowserWord::NotOpened, {}};

TEST(ConnectionStatusJson, IsCompactWithKeysInOrder) {
    // A fresh state already reads as not connected, before any bootstrap.
    QuorvaneConnectionState state;
    EXPECT_EQ(write_connection_status(connection_status_snapshot(state)),
              R"({"connection":"notConnected","browser":"notOpened","scopes":[]})");
    EXPECT_EQ(write_connection_status(kConnected),
              R"({"connection":"connected","browser":"opened","scopes":["desktop:chat:write","desktop:bootstrap"]})");
    EXPECT_EQ(write_connection_status({ConnectionWord::Authorizing, BrowserWord::Opened, {}}),
              R"({"connection":"authorizing","browser":"opened","scopes":[]})");
    EXPECT_EQ(write_connection_status(kFailed), R"({"connection":"failed","browser":"notOpened","scopes":[]})");
}

TEST(BootstrapConnectionStatus, ConnectedOnlyWithAStoredToken) {
    struct Case {
        const char* name;
        std::optional<std::string> record;
        bool fail_reads;
        ConnectionStatus expected;
    };
    // A status rebuilt from the record carries only the bootstrap scope, since the record text
    // holds a key and a token but no list of scopes.
    const ConnectionStatus bootstrapped{ConnectionWord::Connected, BrowserWord::Opened, {"desktop:bootstrap"}};
    // Unreadable or malformed records end as not connected rather than failed, so a start without
    // a usable token looks like a first start.
    const Case cases[] = {
        {"record with token", "vorn-v2:1:" + kKeyText + ":" + kToken, false, bootstrapped},
        {"record without token", "vorn-v2:1:" + kKeyText + ":", false, kNotConnected},
        {"no record", std::nullopt, false, kNotConnected},
        {"malformed token", "vorn-v2:1:" + kKeyText + ":" + kToken + "x", false, kNotConnected},
        {"malformed key", "vorn-v2:1:" + kKeyText + "=:" + kToken, false, kNotConnected},
        {"store failure", "vorn-v2:1:" + kKeyText + ":" + kToken, true, kNotConnected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryCredentialStore store;
        if (c.record) put_record(store, *c.record);
        store.fail_reads(c.fail_reads);
        QuorvaneConnectionState state;
        // Failed differs from both expected results, so a bootstrap that wrote nothing could not
        // pass. The slot and the flag are filled to show that bootstrap leaves them as they were.
        set_connection_status(state, kFailed);
        // The lock result is a temporary that ends with the statement, so later calls can take the
        // same lock.
        state.pending.lock().value() = PendingEntry{attempt()};
        state.login_in_progress.lock().value() = true;

        bootstrap_connection_status(state, store);
        EXPECT_EQ(connection_status_snapshot(state), c.expected);
        EXPECT_TRUE(state.pending.lock().value().has_value());
        EXPECT_TRUE(state.login_in_progress.lock().value());
    }
}

// After a failed callback link: the wait ends only while it is still the link's to end.
TEST(ResetFailedAuthorization, EndsOnlyAWaitStillInProgress) {
    const ConnectionStatus authorizing{ConnectionWord::Authorizing, BrowserWord::Opened, {}};
    struct Case {
        const char* name;
        ConnectionStatus status;
        bool attempt_pending;
        bool broken_slot;
        // True once the failed link has looked at the slot. An attempt found there afterwards is
        // newer and belongs to someone else; while this is false, a pending attempt is still the
        // link's to drop.
        bool reached_slot;
        bool ends;
        bool attempt_left;
    };
    // In the third row the status is authorizing, the slot is filled and reached_slot is true, so
    // the reset returns false and leaves both as they are. With reached_slot false, as in the
    // first row, the same state loses its attempt and becomes failed.
    const Case cases[] = {
        {"the link never looked at the slot", authorizing, true, false, false, true, false},
        {"the slot was empty when the link looked", authorizing, false, false, true, true, false},
        {"a newer attempt was placed after the link looked", authorizing, true, false, true, false, true},
        {"the poll connected meanwhile", kConnected, false, false, true, false, false},
        {"a broken slot is left alone; the status still fails", authorizing, true, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuorvaneConnectionState state;
        set_connection_status(state, c.status);
        if (c.attempt_pending) state.pending.lock().value() = PendingEntry{attempt()};
        // The slot is filled before its lock is broken. The value can still be inspected
        // afterwards, which the last check relies on.
        if (c.broken_slot) break_lock(state.pending);

        // The return value and the status go together: true means the status is now failed, false
        // means it was not touched.
        EXPECT_EQ(reset_failed_authorization(state, c.reached_slot), c.ends);
        EXPECT_EQ(connection_status_snapshot(state), c.ends ? kFailed : c.status);
        EXPECT_EQ(state.pending.lock().value().has_value(), c.attempt_left);
    }
}

TEST(ForgetConnection, DeletesTheRecordAndDropsTheAttempt) {
    MemoryCredentialStore store;
    put_record(store, "vorn-v2:1:" + kKeyText + ":" + kToken);
    QuorvaneConnectionState state;
    set_connection_status(state, kConnected);
    state.pending.lock().value() = PendingEntry{attempt()};
    state.login_in_progress.lock().value() = true;

    const auto forgotten = forget_connection(state, store);
    ASSERT_TRUE(forgotten.ok());
    EXPECT_EQ(*forgotten, kNotConnected);
    EXPECT_EQ(connection_status_snapshot(state), kNotConnected);
    EXPECT_FALSE(store.peek(vault::kConnectionRecordEntry.target_name).has_value());
    EXPECT_FALSE(state.pending.lock().value().has_value());
    // Forgetting does not clear the login flag.
    EXPECT_TRUE(state.login_in_progress.lock().value());

    // Nothing stored: still a success.
    EXPECT_EQ(forget_connection(state, store).value(), kNotConnected);
}

TEST(ForgetConnection, RefusedDeletionChangesNothing) {
    MemoryCredentialStore store;
    put_record(store, "vorn-v2:1:" + kKeyText + ":" + kToken);
    // The deletion has to succeed before anything else changes. Otherwise the status would say not
    // connected while the token was still stored.
    store.fail_deletes(true);
    QuorvaneConnectionState state;
    set_connection_status(state, kConnected);
    state.pending.lock().value() = PendingEntry{attempt()};

    const auto forgotten = forget_connection(state, store);
    ASSERT_FALSE(forgotten.ok());
    EXPECT_EQ(forgotten.error(), ProtocolErrorCode::VaultFailure);
    EXPECT_EQ(connection_status_snapshot(state), kConnected);
    EXPECT_TRUE(state.pending.lock().value().has_value());
    EXPECT_TRUE(store.peek(vault::kConnectionRecordEntry.target_name).has_value());
}

TEST(ForgetConnection, BrokenPendingLockStillForgetsTheRecordAndStatus) {
    MemoryCredentialStore store;
    // A record without a token is still a record, and forgetting must remove it too.
    put_record(store, "vorn-v2:1:" + kKeyText + ":");
    QuorvaneConnectionState state;
    set_connection_status(state, kConnected);
    state.pending.lock().value() = PendingEntry{attempt()};
    break_lock(state.pending);

    EXPECT_EQ(forget_connection(state, store).value(), kNotConnected);
    // The slot behind the broken lock keeps its attempt, yet the call succeeds because the record
    // and the status are dealt with separately.
    EXPECT_TRUE(state.pending.lock().value().has_value());
    EXPECT_FALSE(store.peek(vault::kConnectionRecordEntry.target_name).has_value());
}

// A forget runs synchronously in the dispatcher and must not wait for a refresh in flight.
TEST(ForgetConnection, DoesNotWaitForTheRefreshLock) {
    MemoryCredentialStore store;
    QuorvaneConnectionState state;
    // Held on this same thread, so a call that waited for the lock would hang here rather than
    // fail a check. The results of the last two calls are not examined; returning at all is the
    // point.
    const std::lock_guard refresh(state.refresh_lock);
    EXPECT_TRUE(forget_connection(state, store).ok());
    bootstrap_connection_status(state, store);
    static_cast<void>(reset_failed_authorization(state, false));
}

TEST(ConnectionStatusLock, BrokenLockGivesFailedAndDropsReplacements) {
    MemoryCredentialStore store;
    QuorvaneConnectionState state;
    set_connection_status(state, kConnected);
    break_lock(state.status);

    EXPECT_EQ(connection_status_snapshot(state), kFailed);
    set_connection_status(state, {ConnectionWord::Authorizing, BrowserWord::Opened, {}});
    bootstrap_connection_status(state, store);
    // Looks past the snapshot at the stored value. It is still connected, so neither the
    // authorizing status nor the not-connected one from the empty store was written.
    EXPECT_EQ(state.status.lock().value(), kConnected);
    // Forgetting still succeeds, but the status it returns is failed, as any snapshot through the
    // broken lock would be.
    EXPECT_EQ(forget_connection(state, store).value(), kFailed);
    EXPECT_EQ(write_connection_status(connection_status_snapshot(state)),
              R"({"connection":"failed","browser":"notOpened","scopes":[]})");
}

TEST(ConnectionStatusLock, SnapshotIsACopy) {
    QuorvaneConnectionState state;
    set_connection_status(state, kConnected);
    ConnectionStatus copy = connection_status_snapshot(state);
    // Clearing the list would show up in the state if the copy shared its scopes.
    copy.scopes.clear();
    EXPECT_EQ(connection_status_snapshot(state), kConnected);
}

}  // namespace
}  // namespace tavra::quorvane
