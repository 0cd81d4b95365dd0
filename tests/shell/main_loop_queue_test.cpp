#include "shell/main_loop_queue.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace tavra::shell {
namespace {

// Runs the default main context until `done` or a generous bound, so a fault fails instead of hanging.
void iterate_until(const std::atomic<bool>& done) {
    const gint64 give_up = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    while (!done && g_get_monotonic_time() < give_up) g_main_context_iteration(nullptr, FALSE);
}

TEST(MainLoopQueue, RunsWorkFromOtherThreadsOnTheLoopInTheOrderPosted) {
    const MainLoopQueue queue;
    std::vector<int> order;
    std::atomic<bool> done{false};
    std::atomic<bool> all_on_loop{true};
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) {
            ASSERT_TRUE(queue.run_or_post([&, i] {
                all_on_loop = all_on_loop && queue.on_loop_thread();
                order.push_back(i);
                if (i == 99) done = true;
            }));
        }
    });
    worker.join();
    iterate_until(done);
    ASSERT_EQ(order.size(), 100U);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    EXPECT_TRUE(all_on_loop);
}

TEST(MainLoopQueue, OnTheLoopThreadWorkRunsAtOnce) {
    const MainLoopQueue queue;
    bool ran = false;
    ASSERT_TRUE(queue.run_or_post([&] { ran = true; }));
    EXPECT_TRUE(ran);
}

// What waits when the loop ends is destroyed unrun (a waiting query learns it was dropped), and a
// worker that still holds the queue cannot post any more.
TEST(MainLoopQueue, ClosingDropsWaitingWorkAndRefusesMore) {
    const MainLoopQueue queue;
    auto witness = std::make_shared<int>(0);
    bool ran = false;
    std::thread([&, copy = queue, witness] { ASSERT_TRUE(copy.post([&ran, witness] { ran = true; })); }).join();
    EXPECT_EQ(witness.use_count(), 2);
    queue.close();
    EXPECT_EQ(witness.use_count(), 1);
    EXPECT_FALSE(queue.post([&] { ran = true; }));
    for (int i = 0; i < 10; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace tavra::shell
