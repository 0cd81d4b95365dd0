/*
 * Runs the login, approval, refresh and forget commands against a simulated service, with
 * recorders in place of the browser, notifications and main window. Command wrappers keep a copy
 * of each answer, and the recorders write to one shared journal, so a test can check single steps
 * and finally search everything that was put out for secrets. A connection is made by beginning a
 * login, approving it at the service and then polling. Further helpers read the connection state
 * and take the stored record apart.
 */
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "commands/browser_opener_recorder.hpp"
#include "commands/command_answer.hpp"
#include "commands/desktop_notifier_recorder.hpp"
#include "commands/link_authorization.hpp"
#include "commands/main_window_presenter_recorder.hpp"
#include "commands/quorvane_connection_commands.hpp"
#include "commands/quorvane_login_commands.hpp"
#include "commands/service_replies.hpp"
#include "quorvane_client/connection_state.hpp"
#include "secure_vault/vault_test_support.hpp"
#include "support/simulator/service_simulator.hpp"
#include "support/test_routing.hpp"

namespace tavra::commands {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CommandAnswer. Failed comparisons then show the kind and text.
inline void PrintTo(const CommandAnswer& answer, std::ostream* out) {
    *out << (answer.kind == CommandAnswer::Kind::Value ? "value " : "failure ") << answer.text;
}

}  // namespace tavra::commands

namespace tavra::commands::testing {

using quorvane::BrowserWord;
using quorvane::ConnectionStatus;
using quorvane::ConnectionWord;

// Builds the expected answer with the same writer the status type uses, so comparisons cover the
// values and not an independently written text.
inline CommandAnswer status_value(ConnectionWord connection, BrowserWord browser,
                                  std::vector<std::string> scopes = {}) {
    return value_answer(quorvane::write_connection_status({connection, browser, std::move(scopes)}));
}

inline const CommandAnswer kNotConnectedAnswer = status_value(ConnectionWord::NotConnected, BrowserWord::NotOpened);
inline const CommandAnswer kAuthorizingAnswer = status_value(ConnectionWord::Authorizing, BrowserWord::Opened);
inline const CommandAnswer kFailedAnswer = status_value(ConnectionWord::Failed, BrowserWord::NotOpened);

// The same states as plain values, for comparison with a status snapshot instead of a command's
// answer.
inline const ConnectionStatus kAuthorizing{ConnectionWord::Authorizing, BrowserWord::Opened, {}};
inline const ConnectionStatus kFailed{ConnectionWord::Failed, BrowserWord::NotOpened, {}};
inline const ConnectionStatus kNotConnected{ConnectionWord::NotConnected, BrowserWord::NotOpened, {}};

// The commands against the service simulator, with an in-memory store and recorders for the desktop
// effects. Every answer and effect is kept, to look for secrets in them afterwards.
class ConnectionCommandsTest : public ::testing::Test {
protected:
    // Declaration order matters: the routing is built from the service and the recorders from the
    // journal, so each source must come first. Destruction runs in reverse, which ends the routing
    // before the service goes away.
    simulator::ServiceSimulator service_;
    test::ScopedTestRouting routing_{service_.routing()};
    quorvane::QuorvaneConnectionState state_;
    vault::MemoryCredentialStore store_;
    EffectJournal journal_;
    BrowserOpenerRecorder browser_{journal_};
    DesktopNotifierRecorder notifier_{journal_};
    MainWindowPresenterRecorder main_window_{journal_};

public:
    // Public so that a table of tests can hold them as member pointers.
    CommandAnswer begin(std::string_view window = kMainWindow) {
        return kept(begin_quorvane_login(state_, store_, browser_, window));
    }
    CommandAnswer poll(std::string_view window = kMainWindow) {
        return kept(complete_quorvane_browser_approval(state_, store_, window));
    }
    CommandAnswer refresh(std::string_view window = kMainWindow) {
        return kept(refresh_quorvane_connection(state_, store_, window));
    }
    CommandAnswer forget(std::string_view window = kMainWindow) {
        return kept(forget_quorvane_connection(state_, store_, window));
    }

protected:
    // Gives no answer to keep; what it does shows in the journal and in the connection state.
    void link(std::string text) {
        complete_link_authorization(state_, store_, main_window_, notifier_, std::move(text));
    }

    // The whole road by polling: start, approval, grant. Leaves the journal empty.
    void connect() {
        // The order is fixed, because the approval applies to the latest attempt, which this call
        // creates. A failed ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_EQ(begin(), kAuthorizingAnswer);
        service_.approve_latest();
        ASSERT_EQ(poll().kind, CommandAnswer::Kind::Value);
        ASSERT_EQ(status().connection, ConnectionWord::Connected);
        // Moves the mark past the effects of connecting, so new_effects() starts after them. The
        // entries themselves stay in the journal and are still searched for secrets.
        forget_effects();
    }

    ConnectionStatus status() { return quorvane::connection_status_snapshot(state_); }

    bool attempt_pending() {
        auto held = state_.pending.lock();
        return held.value().has_value();
    }
    // Empty when no attempt is pending. The id is copied out while the lock is held.
    std::string pending_request_id() {
        auto held = state_.pending.lock();
        return held.value() ? held.value()->attempt.request_id : std::string();
    }

    std::string record() { return vault::testing::record_text(store_); }
    bool has_record() { return store_.peek(vault::kConnectionRecordEntry.target_name).has_value(); }
    // The record text as the service's latest attempt and grant imply it.
    std::string record_with_token(const std::string& token) { return record_prefix() + token; }
    // Keeps everything up to and including the first colon after the fixed prefix: with P for that
    // prefix, "Pkey:token" gives "Pkey:". The search starts behind P so that a colon inside P is
    // not taken. If no colon follows, npos + 1 wraps to 0 and the result is empty.
    std::string record_prefix() {
        const std::string text = record();
        return text.substr(0, text.find(':', vault::kConnectionRecordPrefix.size()) + 1);
    }
    // Cuts the fixed prefix from the front and the colon from the end, so "Pkey:" gives "key".
    // Needs a stored record of that shape, since substr throws when its start lies beyond the end
    // of the text.
    std::string stored_key_text() {
        const std::string prefix = record_prefix();
        return prefix.substr(vault::kConnectionRecordPrefix.size(),
                             prefix.size() - vault::kConnectionRecordPrefix.size() - 1);
    }

    std::vector<std::string> effects() { return journal_.entries(); }
    void forget_effects() { seen_effects_ = journal_.entries().size(); }
    // The effects since the last look.
    std::vector<std::string> new_effects() {
        // Works on one copy of the journal, so the slice and the new mark agree. With 5 entries
        // and a mark of 2 it returns the last 3 and sets the mark to 5; a second call straight
        // after returns nothing.
        auto all = journal_.entries();
        std::vector<std::string> fresh(all.begin() + static_cast<std::ptrdiff_t>(seen_effects_), all.end());
        seen_effects_ = all.size();
        return fresh;
    }

    // Tokens, codes and verifiers must never reach a page or the desktop.
    void expect_no_secret_in_output() {
        // The service knows the tokens and codes it issued, while the code verifiers are gathered
        // from the bodies the client sent.
        std::vector<std::string> secrets = service_.issued_secrets();
        for (const auto& request : service_.http().requests()) {
            // Parsing without exceptions yields a discarded value for an empty or non-JSON body,
            // which is not an object and is therefore skipped.
            const auto body = nlohmann::json::parse(request.body, nullptr, false);
            if (body.is_object() && body.contains("codeVerifier")) secrets.push_back(body["codeVerifier"]);
        }
        std::vector<std::string> output = journal_.entries();
        // Covers only answers that passed through kept(), so a command called directly by a test
        // is not searched here.
        for (const CommandAnswer& answer : answers_) output.push_back(answer.text);
        for (const std::string& secret : secrets) {
            for (const std::string& text : output) {
                // Looks for the secret anywhere inside the text, so one embedded in a longer
                // message or link is found too.
                EXPECT_EQ(text.find(secret), std::string::npos) << "a secret in: " << text;
            }
        }
    }

private:
    CommandAnswer kept(CommandAnswer answer) {
        answers_.push_back(answer);
        return answer;
    }

    std::vector<CommandAnswer> answers_;
    // Number of journal entries already looked at. It never exceeds the journal's size as long as
    // the journal only grows, which the slice in new_effects() depends on.
    std::size_t seen_effects_ = 0;
};

}  // namespace tavra::commands::testing
