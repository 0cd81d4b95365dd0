// The desktop notifier in this process on a private session bus (dbus-run-session), against a
// notification server of the test's own, used as the notice poll uses it: from a worker thread,
// while this thread runs the event loop as the window shell does.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <ctime>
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

// CPU time of the calling thread, or of the whole process: what a thread did, however long a busy
// machine kept it waiting.
Clock::duration cpu_time(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Runs this thread's event loop until `condition` holds, with a tick every 10 ms; the longest time
// between two ticks is kept in `longest_stop`, and the most CPU time one turn of the loop took in
// `longest_turn`.
bool run_loop_until(const std::function<bool()>& condition, Clock::duration& longest_stop,
                    Clock::duration* longest_turn = nullptr) {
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
    while (!(held = condition()) && Clock::now() < give_up) {
        const Clock::duration before = cpu_time(CLOCK_THREAD_CPUTIME_ID);
        g_main_context_iteration(nullptr, TRUE);
        if (longest_turn) *longest_turn = std::max(*longest_turn, cpu_time(CLOCK_THREAD_CPUTIME_ID) - before);
    }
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

// Big bodies waiting for a server that keeps the question: once the wait runs out they leave, in
// order, and the work of preparing and writing them out is done off the event loop's thread. Told
// by CPU time, which a busy machine does not stretch: preparing them all in one turn of the loop
// takes a good part of what the process spends meanwhile, the turns of a free loop almost nothing.
TEST_F(DesktopNotifierOnTheBus, BigBodiesWaitingForTheServerArePreparedOffTheEventLoop) {
    constexpr std::size_t kCount = 200;
    constexpr std::size_t kBodyBytes = 1 << 20;
    NotificationServer server(ServerManner{.answers = false});
    Clock::duration unused{};
    ASSERT_TRUE(run_loop_until([&] { return server.serving(); }, unused));
    const auto notifier = make_desktop_notifier();
    std::atomic<bool> done = false;
    std::thread worker([&] {
        for (std::size_t i = 0; i < kCount; ++i) {
            notifier->show_notification("Tavra Bot", std::to_string(i) + " " + std::string(kBodyBytes, 'x'));
        }
        done = true;
    });
    ASSERT_TRUE(run_loop_until([&] { return done.load(); }, unused));
    worker.join();
    const Clock::duration process_before = cpu_time(CLOCK_PROCESS_CPUTIME_ID);
    Clock::duration longest_stop{};
    Clock::duration longest_turn{};
    const bool all_there =
        run_loop_until([&] { return server.received_count() == kCount; }, longest_stop, &longest_turn);
    const auto process_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(cpu_time(CLOCK_PROCESS_CPUTIME_ID) - process_before)
            .count();
    const auto turn_ms = std::chrono::duration_cast<std::chrono::milliseconds>(longest_turn).count();
    RecordProperty("longest_loop_stop_ms",
                   std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(longest_stop).count()));
    RecordProperty("longest_loop_turn_cpu_ms", std::to_string(turn_ms));
    RecordProperty("process_cpu_ms", std::to_string(process_ms));
    ASSERT_TRUE(all_there) << server.received_count() << " of " << kCount << " notifications arrived";
    EXPECT_LT(turn_ms * 10, process_ms) << "one turn of the event loop took " << turn_ms << " ms of the process's "
                                        << process_ms << " ms of CPU time while the notifications left";
    const auto received = server.received();
    for (std::size_t i = 0; i < kCount; ++i) {
        ASSERT_EQ(received[i].body.size(), std::to_string(i).size() + 1 + kBodyBytes);
        ASSERT_EQ(received[i].body.substr(0, received[i].body.find(' ')), std::to_string(i)) << "out of order";
    }
}

void show_on_worker(DesktopNotifier& notifier, const std::string& body) {
    std::thread([&] { notifier.show_notification("Tavra Bot", body); }).join();
}

// Shows "Tom & Jerry" once at a time until `server` gets it escaped, as notifications do once the
// notifier has the answer of a server that reads markup; the ones before leave as plain text.
bool shows_escaped_later(DesktopNotifier& notifier, NotificationServer& server) {
    const auto give_up = Clock::now() + 60s;
    Clock::duration unused{};
    while (Clock::now() < give_up) {
        const std::size_t before = server.received_count();
        show_on_worker(notifier, "Tom & Jerry");
        if (!run_loop_until([&] { return server.received_count() > before; }, unused)) return false;
        if (server.received().back().body == "Tom &amp; Jerry") return true;
    }
    return false;
}

// When the question of what the server can show failed, the next notification asks again: a
// server that reads markup and comes up (or comes round) later gets its bodies escaped, not taken
// for markup of their own. After a question that went unanswered until the wait ran out, the next
// notification asks too, but leaves at once; the ones after the answer follow it.
TEST_F(DesktopNotifierOnTheBus, AQuestionThatFailedIsAskedAgainByTheNextNotification) {
    struct Case {
        const char* name;
        std::optional<ServerManner> first;  // the server at the first notification, if any
        bool next_waits;                    // for the answer of the question it asks
    };
    const Case cases[] = {
        {"no server yet", std::nullopt, true},
        {"a server that does not say what it can show", ServerManner{.tells_capabilities = false}, true},
        {"a server that never answers", ServerManner{.answers = false}, false},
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
        EXPECT_EQ(received.back().body, c.next_waits ? "&lt;b&gt;reunião&lt;/b&gt; às 9h" : "<b>reunião</b> às 9h");
        if (!c.next_waits) {
            EXPECT_TRUE(shows_escaped_later(*notifier, later)) << "the later answer went unused";
        }
    }
}

// A server slower to say what it can show than notifications wait for it: the first batch waits for
// the question once, the next one leaves at once instead of waiting for a question of its own, and
// the answer that comes after it is taken by the notifications after that.
TEST_F(DesktopNotifierOnTheBus, AServerThatKeepsTheQuestionCostsOneWaitAndItsLateAnswerIsUsed) {
    // It answers once both batches are in: a question the second batch waited for would run out first.
    NotificationServer server(ServerManner{.capabilities_after = 2 * kBodies.size()});
    Clock::duration unused{};
    ASSERT_TRUE(run_loop_until([&] { return server.serving(); }, unused));
    const auto notifier = make_desktop_notifier();
    for (std::size_t batch = 1; batch <= 2; ++batch) {
        SCOPED_TRACE(batch);
        std::atomic<bool> done = false;
        std::thread worker = poll_on_worker(*notifier, done);
        const bool all_there =
            run_loop_until([&] { return done && server.received_count() == batch * kBodies.size(); }, unused);
        worker.join();
        ASSERT_TRUE(all_there);
    }
    const auto received = server.received();
    for (std::size_t i = 0; i < received.size(); ++i) EXPECT_EQ(received[i].body, kBodies[i % kBodies.size()]);
    EXPECT_TRUE(shows_escaped_later(*notifier, server)) << "the late answer went unused";
    EXPECT_EQ(server.capability_questions(), 2) << "each batch waited for a question of its own";
}

}  // namespace
}  // namespace tavra::commands
