/*
 * Drives the shared pairing state through its free functions and checks the JSON written from a
 * snapshot, the replacement of snapshots, and what changes once a lock is marked broken. The state
 * holds a snapshot, a pending value and an in-progress flag, each behind a lock of its own. A
 * broken lock still lets a test reach the guarded value through lock().value(), and that is how
 * the tests show that a refused write left the old value in place.
 */
#include "pairing_client/pairing_transport_state.hpp"

#include <gtest/gtest.h>

#include "break_lock.hpp"

namespace tavra::pairing {
namespace {

// Differs from a fresh snapshot in its pairing word, code and expiry, so a write that was dropped
// or only partly stored shows up in a comparison.
const PairingStatus kAwaiting{TransportWord::PersistentReady, PairingWord::AwaitingApproval, "ABCD-1234",
                              "2030-01-01T00:00:00Z",         BrowserWord::NotOpened,        {}};

TEST(PairingStatusJson, FreshSnapshot) {
    PairingTransportState state;
    EXPECT_EQ(write_pairing_status(pairing_snapshot(state)),
              R"({"transport":"persistentReady","pairing":"notConnected","confirmationCode":null,)"
              R"("expiresAt":null,"browser":"notOpened","scopes":[]})");
    EXPECT_FALSE(state.pending.lock().value().has_value());
    EXPECT_FALSE(state.in_progress.lock().value());
}

TEST(PairingStatusJson, EveryWordAndField) {
    const std::pair<PairingWord, std::string_view> words[] = {
        {PairingWord::NotConnected, "notConnected"},
        {PairingWord::Starting, "starting"},
        {PairingWord::AwaitingApproval, "awaitingApproval"},
        {PairingWord::Redeeming, "redeeming"},
        {PairingWord::Paired, "paired"},
        {PairingWord::Failed, "failed"},
    };
    for (const auto& [word, text] : words) EXPECT_EQ(to_text(word), text);

    EXPECT_EQ(write_pairing_status(kAwaiting),
              R"({"transport":"persistentReady","pairing":"awaitingApproval","confirmationCode":"ABCD-1234",)"
              R"("expiresAt":"2030-01-01T00:00:00Z","browser":"notOpened","scopes":[]})");
    // The expiry is deliberately not a time: its quote and backslash show that field texts are
    // escaped. The missing code must still print as null, and two scopes show the separator and
    // the order.
    const PairingStatus paired{TransportWord::PersistentReady,
                               PairingWord::Paired,
                               std::nullopt,
                               "a\"b\\c",
                               BrowserWord::Opened,
                               {"desktop:history:read", "desktop:chat:write"}};
    EXPECT_EQ(write_pairing_status(paired),
              R"({"transport":"persistentReady","pairing":"paired","confirmationCode":null,"expiresAt":"a\"b\\c",)"
              R"("browser":"opened","scopes":["desktop:history:read","desktop:chat:write"]})");
}

TEST(PairingTransportState, SetReplacesTheWholeSnapshot) {
    PairingTransportState state;
    set_pairing_snapshot(state, kAwaiting);
    EXPECT_EQ(pairing_snapshot(state), kAwaiting);
    set_pairing_snapshot(state, PairingStatus{});
    EXPECT_EQ(pairing_snapshot(state), PairingStatus{});
}

TEST(PairingTransportState, BrokenSnapshotLockGivesFailedAndDropsReplacements) {
    PairingTransportState state;
    set_pairing_snapshot(state, kAwaiting);
    break_lock(state.snapshot);

    // With the lock broken, a read answers this fixed status and not the stored one, so the code
    // and expiry of kAwaiting are not reported either.
    const PairingStatus fallback{
        TransportWord::PersistentReady, PairingWord::Failed, std::nullopt, std::nullopt, BrowserWord::NotOpened, {}};
    EXPECT_EQ(pairing_snapshot(state), fallback);
    set_pairing_snapshot(state, PairingStatus{});
    // Reading past pairing_snapshot shows that the default status was dropped and kAwaiting is
    // still stored.
    EXPECT_EQ(state.snapshot.lock().value(), kAwaiting);
}

TEST(PairingTransportState, ClearInProgress) {
    PairingTransportState state;
    state.in_progress.lock().value() = true;
    clear_pairing_in_progress(state);
    EXPECT_FALSE(state.in_progress.lock().value());

    PairingTransportState broken;
    // Set before the break, so that finding it still true afterwards proves the clear was skipped.
    broken.in_progress.lock().value() = true;
    break_lock(broken.in_progress);
    clear_pairing_in_progress(broken);
    EXPECT_TRUE(broken.in_progress.lock().value());
}

// The mark is set only by a holder left through an exception, and is never cleared.
TEST(PairingTransportState, LockBreaksOnlyOnAnEscapingError) {
    PairingTransportState state;
    {
        // This holder leaves its scope normally, so the new word is kept and the lock stays
        // unbroken.
        auto held = state.snapshot.lock();
        held.value().pairing = PairingWord::Starting;
    }
    try {
        throw std::runtime_error("before the lock");
    } catch (const std::runtime_error&) {
        auto held = state.snapshot.lock();  // taken while handling an unrelated error
    }
    EXPECT_FALSE(state.snapshot.lock().broken());
    EXPECT_EQ(pairing_snapshot(state).pairing, PairingWord::Starting);

    break_lock(state.snapshot);
    EXPECT_TRUE(state.snapshot.lock().broken());
    // Asked a second time because the first look takes and releases the lock, which must not reset
    // the mark.
    EXPECT_TRUE(state.snapshot.lock().broken());
}

}  // namespace
}  // namespace tavra::pairing
