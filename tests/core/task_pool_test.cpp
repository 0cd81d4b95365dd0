#include "core/task_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace tavra::core {
namespace {

using std::chrono::milliseconds;

// Holds tasks until told to let them go; counts how many wait at once.
class Gate {
public:
    void pass() {
        std::unique_lock lock(mutex_);
        ++waiting_;
        peak_ = std::max(peak_, waiting_);
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
        --waiting_;
    }
    bool wait_for_waiting(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return waiting_ >= count; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    int peak() {
        std::lock_guard lock(mutex_);
        return peak_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int waiting_ = 0;
    int peak_ = 0;
    bool open_ = false;
};

// Blocked tasks must not keep a new one waiting: a command waiting for another's refresh would
// otherwise starve the very task it waits for.
TEST(TaskPoolTest, StartsANewThreadWhenEveryThreadIsBusy) {
    Gate gate;
    std::atomic<int> done{0};
    {
        TaskPool pool;
        for (int i = 0; i < 12; ++i) {
            ASSERT_TRUE(pool.submit([&] {
                gate.pass();
                ++done;
            }));
        }
        EXPECT_TRUE(gate.wait_for_waiting(12));
        EXPECT_EQ(pool.thread_count(), 12u);
        gate.open();
    }
    EXPECT_EQ(done.load(), 12);
}

TEST(TaskPoolTest, PastItsCapTasksWaitTheirTurnAndAllRun) {
    Gate gate;
    std::atomic<int> done{0};
    {
        TaskPool pool({2, std::chrono::seconds(30)});
        for (int i = 0; i < 6; ++i) {
            ASSERT_TRUE(pool.submit([&] {
                gate.pass();
                ++done;
            }));
        }
        EXPECT_TRUE(gate.wait_for_waiting(2));
        EXPECT_EQ(pool.thread_count(), 2u);
        gate.open();
    }
    EXPECT_EQ(done.load(), 6);
    EXPECT_EQ(gate.peak(), 2);
}

TEST(TaskPoolTest, AThrowingTaskLeavesThePoolWorking) {
    std::atomic<int> done{0};
    {
        TaskPool pool({1, std::chrono::seconds(30)});
        ASSERT_TRUE(pool.submit([] { throw std::runtime_error("lost"); }));
        ASSERT_TRUE(pool.submit([] { throw 7; }));
        ASSERT_TRUE(pool.submit([&] { ++done; }));
    }
    EXPECT_EQ(done.load(), 1);
}

TEST(TaskPoolTest, IdleThreadsEndAndNewOnesStartForLaterTasks) {
    TaskPool pool({8, milliseconds(20)});
    Gate gate;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(pool.submit([&] { gate.pass(); }));
    ASSERT_TRUE(gate.wait_for_waiting(3));
    gate.open();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (pool.thread_count() != 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(5));
    }
    EXPECT_EQ(pool.thread_count(), 0u);

    std::atomic<bool> ran{false};
    ASSERT_TRUE(pool.submit([&] { ran = true; }));
    while (!ran && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(milliseconds(1));
    EXPECT_TRUE(ran);
}

TEST(TaskPoolTest, DestructionRunsEverySubmittedTaskFirst) {
    std::atomic<int> done{0};
    {
        TaskPool pool({1, std::chrono::seconds(30)});
        for (int i = 0; i < 50; ++i) {
            ASSERT_TRUE(pool.submit([&] {
                std::this_thread::sleep_for(milliseconds(1));
                ++done;
            }));
        }
    }
    EXPECT_EQ(done.load(), 50);
}

TEST(TaskPoolTest, AnEmptyTaskIsRefused) {
    TaskPool pool;
    EXPECT_FALSE(pool.submit({}));
    EXPECT_EQ(pool.thread_count(), 0u);
}

}  // namespace
}  // namespace tavra::core
