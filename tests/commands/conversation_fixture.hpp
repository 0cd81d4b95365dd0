#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_answer.hpp"
#include "commands/service_replies.hpp"
#include "core/sleeper.hpp"
#include "quorvane_client/connection_state.hpp"
#include "secure_vault/vault_test_support.hpp"
#include "support/simulator/service_simulator.hpp"
#include "support/test_routing.hpp"

namespace tavra::commands {

inline void PrintTo(const CommandAnswer& answer, std::ostream* out) {
    *out << (answer.kind == CommandAnswer::Kind::Value ? "value " : "failure ") << answer.text;
}

}  // namespace tavra::commands

namespace tavra::commands::testing {

using std::chrono::milliseconds;
using Json = nlohmann::ordered_json;
using simulator::ChatFault;
using simulator::LookupBehaviour;
using simulator::Scenario;

inline constexpr std::string_view kChat = simulator::kChatPath;
inline constexpr std::string_view kLookup = simulator::kCompletionPath;
inline constexpr std::string_view kUpload = simulator::kUploadPath;
inline constexpr std::string_view kRefresh = simulator::kRefreshPath;
inline constexpr std::string_view kHistory = simulator::kHistoryPath;

// Records the pauses it is asked for instead of waiting them out.
class RecordingSleeper {
public:
    core::Sleeper sleeper() {
        return [this](milliseconds pause) {
            std::lock_guard lock(mutex_);
            pauses_.push_back(pause);
        };
    }
    std::vector<milliseconds> pauses() const {
        std::lock_guard lock(mutex_);
        return pauses_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<milliseconds> pauses_;
};

inline std::vector<milliseconds> pauses_of(std::size_t count, milliseconds each) {
    return std::vector<milliseconds>(count, each);
}

// A connected account on the service simulator: the store holds a device key and a refresh token the
// simulator knows, the status reads "connected" as it does after start-up.
class ConversationTest : public ::testing::Test {
protected:
    simulator::ServiceSimulator simulator_;
    test::ScopedTestRouting routing_{simulator_.routing()};
    quorvane::QuorvaneConnectionState state_;
    vault::MemoryCredentialStore store_;
    RecordingSleeper sleeper_;

    void SetUp() override {
        const std::string token = vault::testing::connection_token('a');
        vault::testing::put_record_text(store_, vault::testing::record_of(vault::testing::kSeed1Hex, token));
        enroll(simulator_);
        set_status(quorvane::ConnectionWord::Connected);
    }

    // Makes another simulator know this computer's device and current refresh token.
    void enroll(simulator::ServiceSimulator& simulator) {
        const auto key = vault::testing::from_hex(vault::testing::kPublic1Hex);
        simulator::PublicKey public_key{};
        std::copy(key.begin(), key.end(), public_key.begin());
        simulator.accept_refresh_token(stored_token(), public_key);
    }

    void set_status(quorvane::ConnectionWord word) {
        quorvane::set_connection_status(
            state_, {word, quorvane::BrowserWord::Opened, {std::string(quorvane::kBootstrapScope)}});
    }

    quorvane::ConnectionWord connection() { return quorvane::connection_status_snapshot(state_).connection; }

    // A send that is refused before it touches the store or the network: from that window, in that
    // connection state, with that text.
    struct RefusedSend {
        const char* why;
        std::string arguments;
        std::string window;
        quorvane::ConnectionWord connection;
        std::string_view text;
    };

    // `send(arguments, window)` answers each case's failure, and none of them reached the store or the
    // service.
    template <class Send>
    void expect_refused_untouched(std::span<const RefusedSend> cases, Send send) {
        for (const RefusedSend& c : cases) {
            SCOPED_TRACE(c.why);
            set_status(c.connection);
            EXPECT_EQ(send(c.arguments, c.window), failure_answer(c.text));
        }
        EXPECT_EQ(all_requests(), 0u);
        EXPECT_EQ(store_.call_count(), 0u);
    }

    std::vector<test::RecordedRequest> requests(std::string_view path) { return simulator_.requests(path); }
    std::size_t count(std::string_view path) { return requests(path).size(); }
    std::size_t all_requests() { return simulator_.http().requests().size(); }

    // The refresh token the store holds now.
    std::string stored_token() {
        const std::string record = vault::testing::record_text(store_);
        return record.substr(record.rfind(':') + 1);
    }

    // The access token of the latest grant, as a request carries it.
    std::string latest_bearer() { return "Bearer " + simulator_.issued_access_tokens().back(); }

    static Json body_of(const test::RecordedRequest& request) { return Json::parse(request.body); }
    static std::string header(const test::RecordedRequest& request, std::string_view name) {
        const auto values = request.header_values(name);
        return values.empty() ? "<absent>" : values.front();
    }
};

inline bool is_v4_uuid(std::string_view id) {
    if (id.size() != 36) return false;
    for (std::size_t i = 0; i < id.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash != (id[i] == '-')) return false;
        if (!dash && std::string_view("0123456789abcdef").find(id[i]) == std::string_view::npos) return false;
    }
    return id[14] == '4' && std::string_view("89ab").find(id[19]) != std::string_view::npos;
}

}  // namespace tavra::commands::testing
