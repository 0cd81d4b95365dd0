/*
 * Gives each pairing test its own simulator, pairing state and in-memory credential store, with
 * client traffic routed to the simulator. PairedFixture adds a finished pairing: its SetUp begins,
 * approves the code and redeems, in that order, because a redemption without approval is refused.
 * A fatal failure there keeps the test body from running.
 */
#pragma once

// The service simulator, routing and the device pairing state the pairing command tests share, and a
// computer paired through the pairing commands, as a user would pair it.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>

#include "commands/command_answer.hpp"
#include "commands/pairing_commands.hpp"
#include "pairing_client/pairing_transport_state.hpp"
#include "secure_vault/credential_store_memory.hpp"
#include "secure_vault/credential_vault.hpp"
#include "support/simulator/service_simulator.hpp"
#include "support/test_routing.hpp"

namespace tavra::commands {

// Must stay in the namespace of CommandAnswer, where GoogleTest finds it by argument lookup.
inline void PrintTo(const CommandAnswer& answer, std::ostream* out) {
    *out << (answer.kind == CommandAnswer::Kind::Value ? "value " : "failure ") << answer.text;
}

}  // namespace tavra::commands

namespace tavra::commands::testing {

class PairingFixture : public ::testing::Test {
protected:
    simulator::ServiceSimulator service_;
    // Declared after service_, which supplies the routing it is built with.
    test::ScopedTestRouting routing_{service_.routing()};
    pairing::PairingTransportState state_;
    vault::MemoryCredentialStore store_;

    std::string pairing_word() { return std::string(pairing::to_text(pairing::pairing_snapshot(state_).pairing)); }

    std::optional<std::string> stored_token() {
        const auto bytes = store_.peek(vault::kPairingRefreshTokenEntry.target_name);
        // An absent entry gives nullopt, which differs from a stored empty token.
        if (!bytes) return std::nullopt;
        return std::string(bytes->begin(), bytes->end());
    }
};

class PairedFixture : public PairingFixture {
protected:
    void SetUp() override {
        ASSERT_EQ(begin_canary_pairing(state_, store_, kMainWindow).kind, CommandAnswer::Kind::Value);
        ASSERT_TRUE(service_.approve_pairing(service_.latest_pairing_code()));
        ASSERT_EQ(redeem_canary_pairing(state_, store_, kMainWindow).kind, CommandAnswer::Kind::Value);
    }
};

inline nlohmann::json body_of(const test::RecordedRequest& request) { return nlohmann::json::parse(request.body); }

}  // namespace tavra::commands::testing
