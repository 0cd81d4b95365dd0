#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/browser_opener_recorder.hpp"
#include "commands/desktop_notifier_recorder.hpp"
#include "commands/link_authorization.hpp"
#include "commands/main_window_presenter_recorder.hpp"
#include "commands/quorvane_chat_commands.hpp"
#include "commands/quorvane_connection_commands.hpp"
#include "commands/quorvane_history_command.hpp"
#include "commands/quorvane_login_commands.hpp"
#include "quorvane_client/connection_state.hpp"
#include "secure_vault/credential_store_memory.hpp"
#include "secure_vault/held_credential_store.hpp"
#include "secure_vault/vault_test_support.hpp"
#include "support/simulator/service_simulator.hpp"
#include "support/test_browser.hpp"
#include "support/test_routing.hpp"

namespace tavra::commands {
namespace {

// What a person does with the program and the simulator, with nothing stored at first: log in by
// approving in the "browser" (either road), chat, read the history.
class SimulatorLoginTest : public ::testing::Test {
protected:
    simulator::ServiceSimulator simulator_;
    test::ScopedTestRouting routing_{simulator_.routing()};
    quorvane::QuorvaneConnectionState state_;
    vault::MemoryCredentialStore store_;
    EffectJournal journal_;
    BrowserOpenerRecorder browser_{journal_};

    void chat_and_read_history() {
        EXPECT_EQ(
            send_quorvane_message(state_, store_, kMainWindow, core::JsonArguments::from_text(R"({"content":"olá"})")),
            value_answer(R"({"content":"Recebi: olá"})"));
        const CommandAnswer history =
            read_quorvane_history(state_, store_, kMainWindow, core::JsonArguments::from_text("{}"));
        ASSERT_EQ(history.kind, CommandAnswer::Kind::Value);
        EXPECT_NE(history.text.find(R"("role":"assistant","content":"Recebi: olá")"), std::string::npos);
    }
};

// The user approves on the page the program opened in the browser; only that page, with the
// attempt's own request id and state, approves the attempt, and only until it is redeemed.
TEST_F(SimulatorLoginTest, ApprovalByPolling) {
    ASSERT_EQ(begin_quorvane_login(state_, store_, browser_, kMainWindow).kind, CommandAnswer::Kind::Value);
    static_cast<void>(complete_quorvane_browser_approval(state_, store_, kMainWindow));
    EXPECT_EQ(quorvane::connection_status_snapshot(state_).connection, quorvane::ConnectionWord::Authorizing)
        << "not approved yet";
    const auto entries = journal_.entries();
    ASSERT_EQ(entries.size(), 1U);
    ASSERT_EQ(entries[0].rfind("browser https://desktop.quorvane.com/autorizar-vorn?request=", 0), 0U) << entries[0];
    const std::string approval_url = entries[0].substr(8);
    const std::size_t state_at = approval_url.find("&state=");
    ASSERT_NE(state_at, std::string::npos);

    std::string other_state = approval_url;
    other_state[state_at + 7] = other_state[state_at + 7] == 'A' ? 'B' : 'A';
    std::string other_request = approval_url;
    other_request[state_at - 1] = other_request[state_at - 1] == 'A' ? 'B' : 'A';
    const std::string without_state = approval_url.substr(0, state_at);
    for (const std::string& refused : {other_state, other_request, without_state}) {
        EXPECT_EQ(test::open_as_browser(refused), 404) << refused;
    }
    static_cast<void>(complete_quorvane_browser_approval(state_, store_, kMainWindow));
    EXPECT_EQ(quorvane::connection_status_snapshot(state_).connection, quorvane::ConnectionWord::Authorizing);

    ASSERT_EQ(test::open_as_browser(approval_url), 200);
    ASSERT_EQ(complete_quorvane_browser_approval(state_, store_, kMainWindow).kind, CommandAnswer::Kind::Value);
    EXPECT_EQ(quorvane::connection_status_snapshot(state_).connection, quorvane::ConnectionWord::Connected);
    EXPECT_EQ(test::open_as_browser(approval_url), 404) << "a redeemed attempt";
    chat_and_read_history();
}

TEST_F(SimulatorLoginTest, ApprovalByCallbackLink) {
    MainWindowPresenterRecorder main_window{journal_};
    DesktopNotifierRecorder notifier{journal_};
    ASSERT_EQ(begin_quorvane_login(state_, store_, browser_, kMainWindow).kind, CommandAnswer::Kind::Value);
    const auto link = simulator_.callback_link_for_latest();
    ASSERT_TRUE(link);
    complete_link_authorization(state_, store_, main_window, notifier, *link);
    EXPECT_EQ(quorvane::connection_status_snapshot(state_).connection, quorvane::ConnectionWord::Connected);
    chat_and_read_history();
}

// The page's poll is out when the callback link of the same approved attempt arrives. The service
// redeems the attempt for whichever request reaches it first and answers the other 410, in either
// order: the redeemed one connects, and the other's failure changes neither the status nor the
// stored token, even while the winner is still storing its token.
TEST_F(SimulatorLoginTest, OverlappingPollAndLinkKeepTheRedeemedGrant) {
    using quorvane::ConnectionWord;
    enum class Order { LinkRedeemed, PollRedeemed, PollRedeemedAndStoring };
    const struct {
        const char* name;
        Order order;
    } cases[] = {
        {"the link redeemed first", Order::LinkRedeemed},
        {"the poll redeemed first", Order::PollRedeemed},
        {"the poll redeemed first and is storing its token", Order::PollRedeemedAndStoring},
    };
    const auto connection = [this] { return quorvane::connection_status_snapshot(state_).connection; };
    vault::testing::HeldCredentialStore store(store_, vault::testing::HeldCalls::WritesOnly);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EffectJournal link_effects;
        MainWindowPresenterRecorder main_window{link_effects};
        DesktopNotifierRecorder notifier{link_effects};
        ASSERT_EQ(begin_quorvane_login(state_, store, browser_, kMainWindow).kind, CommandAnswer::Kind::Value);
        ASSERT_TRUE(simulator_.approve_latest());
        const auto link = simulator_.callback_link_for_latest();
        ASSERT_TRUE(link);

        // The poll reaches the service first. Its answer waits there before the service looks at
        // it (the link will redeem the attempt) or already decided (the poll redeemed it); or it
        // comes back at once, and the poll waits on the keyring with the grant in hand.
        const std::size_t polls = simulator_.requests(simulator::kApprovedPath).size() + 1;
        switch (c.order) {
            case Order::LinkRedeemed: simulator_.hold(simulator::kApprovedPath); break;
            case Order::PollRedeemed: simulator_.hold_answers(simulator::kApprovedPath); break;
            case Order::PollRedeemedAndStoring: store.hold(); break;
        }
        auto poll = std::async(std::launch::async,
                               [&] { return complete_quorvane_browser_approval(state_, store, kMainWindow); });
        switch (c.order) {
            case Order::LinkRedeemed: ASSERT_TRUE(simulator_.wait_for_requests(simulator::kApprovedPath, polls)); break;
            case Order::PollRedeemed: ASSERT_TRUE(simulator_.wait_for_held_answers(simulator::kApprovedPath, 1)); break;
            case Order::PollRedeemedAndStoring: ASSERT_TRUE(store.wait_for_waiting_call()); break;
        }
        complete_link_authorization(state_, store, main_window, notifier, *link);
        const bool link_redeemed = c.order == Order::LinkRedeemed;
        EXPECT_EQ(connection(), link_redeemed ? ConnectionWord::Connected : ConnectionWord::Authorizing);
        simulator_.release(simulator::kApprovedPath);
        simulator_.release_answers(simulator::kApprovedPath);
        store.release();
        const CommandAnswer polled = poll.get();

        EXPECT_EQ(polled.kind, link_redeemed ? CommandAnswer::Kind::Failure : CommandAnswer::Kind::Value);
        EXPECT_EQ(connection(), ConnectionWord::Connected);
        const std::string record = vault::testing::record_text(store_);
        EXPECT_EQ(record.substr(record.rfind(':') + 1), simulator_.current_refresh_token());
        const std::vector<std::string> link_success{
            "show main window", "notify " + std::string(kLinkSuccessTitle) + " | " + std::string(kLinkSuccessBody)};
        EXPECT_EQ(link_effects.entries(), link_redeemed ? link_success : std::vector<std::string>());
        chat_and_read_history();
        ASSERT_EQ(forget_quorvane_connection(state_, store, kMainWindow).kind, CommandAnswer::Kind::Value);
    }
}

}  // namespace
}  // namespace tavra::commands
