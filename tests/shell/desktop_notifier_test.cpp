// The desktop notifier in this process on a private session bus (dbus-run-session), against a
// notification server of the test's own, used as the notice poll uses it: from a worker thread,
// while this thread runs the event loop as the window shell does.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "commands/desktop_notifier.hpp"
#include "support/session/notification_server.hpp"

namespace tavra::commands {
namespace {

using desktop_session::NotificationServer;
using desktop_session::ServerManner;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Runs this thread's event loop until `condition` holds, with a tick every 10 ms; the longest time
// between two ticks is kept in `longest_stop`.
bool run_loop_until(const std::function<bool()>& condition, Clock::duration& longest_stop) {
    struct Ticks {
        Clock::time_point last = Clock::now();
        Clock::duration longest{};
    } ticks;
    const guint ticker = g_timeout_add(
        10,
        [](gpointer data) -> gboolean {
            auto& seen = *static_cast<Ticks*>(data);
            const auto now = Clock::now();
            seen.longest = std::max(seen.longest, now - seen.last);
            seen.last = now;
            return G_SOURCE_CONTINUE;
        },
        &ticks);
    const auto give_up = Clock::now() + 60s;
    bool held = false;
    while (!(held = condition()) && Clock::now() < give_up) g_main_context_iteration(nullptr, TRUE);
    g_source_remove(ticker);
    longest_stop = std::max(ticks.longest, Clock::now() - ticks.last);
    return held;
}

// What one notice poll hands over, in claim order: the bodies of its notifications.
const std::vector<std::string> kBodies{"Tom & Jerry", "<b>reunião</b> às 9h",
                                       "Você recebeu uma nova atualização no Tavra Bot."};

// Shows every body from a thread of its own, as the poll's task does; `done` once all are handed over.
std::thread poll_on_worker(DesktopNotifier& notifier, std::atomic<bool>& done) {
    return std::thread([&notifier, &done] {
        for (const std::string& body : kBodies) notifier.show_notification("Tavra Bot", body);
        done = true;
    });
}

class DesktopNotifierOnTheBus : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "no session bus: run under dbus-run-session";
    }

    // Hands over one poll's notifications to `server` and returns what it received, in order.
    std::vector<desktop_session::ReceivedNotification> poll_to(NotificationServer& server,
                                                               Clock::duration& longest_stop) {
        Clock::duration unused{};
        EXPECT_TRUE(run_loop_until([&] { return server.serving(); }, unused));
        const auto notifier = make_desktop_notifier();
        std::atomic<bool> done = false;
        std::thread worker = poll_on_worker(*notifier, done);
        const bool all_there =
            run_loop_until([&] { return done && server.received().size() == kBodies.size(); }, longest_stop);
        worker.join();
        EXPECT_TRUE(all_there) << server.received().size() << " of " << kBodies.size() << " notifications arrived";
        return server.received();
    }
};

// A server that shows bodies as they are gets each text byte for byte; one that reads markup gets
// it escaped, so that both show what the notice said. Either is asked what it can show only once.
TEST_F(DesktopNotifierOnTheBus, BodiesAreEscapedOnlyForAServerThatReadsMarkupAndKeepTheirOrder) {
    for (const bool body_markup : {false, true}) {
        SCOPED_TRACE(body_markup ? "server reads markup" : "server shows plain text");
        NotificationServer server(ServerManner{.body_markup = body_markup});
        Clock::duration longest_stop{};
        const auto received = poll_to(server, longest_stop);
        ASSERT_EQ(received.size(), kBodies.size());
        const std::vector<std::string> expected =
            body_markup ? std::vector<std::string>{"Tom &amp; Jerry", "&lt;b&gt;reunião&lt;/b&gt; às 9h",
                                                   "Você recebeu uma nova atualização no Tavra Bot."}
                        : kBodies;
        for (std::size_t i = 0; i < received.size(); ++i) {
            EXPECT_EQ(received[i].summary, "Tavra Bot");
            EXPECT_EQ(received[i].body, expected[i]);
        }
        EXPECT_EQ(server.capability_questions(), 1);
    }
}

// A server that takes every call and answers none: the notifications still go out, in order, and
// the event loop keeps ticking all the while. The notifications shown while the question is
// unanswered wait for that one question instead of each asking again.
TEST_F(DesktopNotifierOnTheBus, AServerThatNeverAnswersStopsNeitherTheEventLoopNorThePoll) {
    NotificationServer server(ServerManner{.answers = false});
    Clock::duration longest_stop{};
    const auto received = poll_to(server, longest_stop);
    const auto stopped_ms = std::chrono::duration_cast<std::chrono::milliseconds>(longest_stop).count();
    RecordProperty("longest_loop_stop_ms", std::to_string(stopped_ms));
    // Ticks are due every 10 ms; the bound leaves room for a busy machine, far below a D-Bus timeout.
    EXPECT_LT(stopped_ms, 1000) << "the event loop stood still while the server held a call";
    ASSERT_EQ(received.size(), kBodies.size());
    for (std::size_t i = 0; i < received.size(); ++i) EXPECT_EQ(received[i].body, kBodies[i]);
    EXPECT_EQ(server.capability_questions(), 1);
}

void show_on_worker(DesktopNotifier& notifier, const std::string& body) {
    std::thread([&] { notifier.show_notification("Tavra Bot", body); }).join();
}

// When the question of what the server can show failed, the next notification asks again: a
// server that reads markup and comes up (or comes round) later gets its bodies escaped, not taken
// for markup of their own.
TEST_F(DesktopNotifierOnTheBus, AQuestionThatFailedIsAskedAgainByTheNextNotification) {
    struct Case {
        const char* name;
        std::optional<ServerManner> first;  // the server at the first notification, if any
    };
    const Case cases[] = {
        {"no server yet", std::nullopt},
        {"a server that does not say what it can show", ServerManner{.tells_capabilities = false}},
        {"a server that never answers", ServerManner{.answers = false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto notifier = make_desktop_notifier();
        Clock::duration unused{};
        if (c.first) {
            NotificationServer first(*c.first);
            ASSERT_TRUE(run_loop_until([&] { return first.serving(); }, unused));
            show_on_worker(*notifier, "Tom & Jerry");
            // It leaves, as plain text, once the question has failed.
            ASSERT_TRUE(run_loop_until([&] { return first.received().size() == 1; }, unused));
            EXPECT_EQ(first.received()[0].body, "Tom & Jerry");
        } else {
            show_on_worker(*notifier, "Tom & Jerry");
        }
        NotificationServer later(ServerManner{.body_markup = true});
        ASSERT_TRUE(run_loop_until([&] { return later.serving(); }, unused));
        show_on_worker(*notifier, "<b>reunião</b> às 9h");
        std::vector<desktop_session::ReceivedNotification> received;
        ASSERT_TRUE(run_loop_until(
            [&] {
                received = later.received();
                return std::any_of(received.begin(), received.end(), [](const auto& notification) {
                    return notification.body.find("9h") != std::string::npos;
                });
            },
            unused));
        EXPECT_EQ(received.back().body, "&lt;b&gt;reunião&lt;/b&gt; às 9h");
    }
}

}  // namespace
}  // namespace tavra::commands
