#include "core/task_pool.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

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

#if defined(__x86_64__)

// What a copy routine leaves behind: the block in every vector register, whole in a zmm register,
// its first 32 or 16 bytes in a ymm or xmm one.
[[gnu::noinline, gnu::target("avx512f")]] void fill_zmm(const unsigned char* block) {
    asm volatile(
        "vmovdqu64 (%0), %%zmm0\n\tvmovdqu64 (%0), %%zmm1\n\tvmovdqu64 (%0), %%zmm2\n\tvmovdqu64 (%0), %%zmm3\n\t"
        "vmovdqu64 (%0), %%zmm4\n\tvmovdqu64 (%0), %%zmm5\n\tvmovdqu64 (%0), %%zmm6\n\tvmovdqu64 (%0), %%zmm7\n\t"
        "vmovdqu64 (%0), %%zmm8\n\tvmovdqu64 (%0), %%zmm9\n\tvmovdqu64 (%0), %%zmm10\n\tvmovdqu64 (%0), %%zmm11\n\t"
        "vmovdqu64 (%0), %%zmm12\n\tvmovdqu64 (%0), %%zmm13\n\tvmovdqu64 (%0), %%zmm14\n\tvmovdqu64 (%0), %%zmm15\n\t"
        "vmovdqu64 (%0), %%zmm16\n\tvmovdqu64 (%0), %%zmm17\n\tvmovdqu64 (%0), %%zmm18\n\tvmovdqu64 (%0), %%zmm19\n\t"
        "vmovdqu64 (%0), %%zmm20\n\tvmovdqu64 (%0), %%zmm21\n\tvmovdqu64 (%0), %%zmm22\n\tvmovdqu64 (%0), %%zmm23\n\t"
        "vmovdqu64 (%0), %%zmm24\n\tvmovdqu64 (%0), %%zmm25\n\tvmovdqu64 (%0), %%zmm26\n\tvmovdqu64 (%0), %%zmm27\n\t"
        "vmovdqu64 (%0), %%zmm28\n\tvmovdqu64 (%0), %%zmm29\n\tvmovdqu64 (%0), %%zmm30\n\tvmovdqu64 (%0), %%zmm31" ::
            "r"(block)
        : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", "xmm12",
          "xmm13", "xmm14", "xmm15", "xmm16", "xmm17", "xmm18", "xmm19", "xmm20", "xmm21", "xmm22", "xmm23", "xmm24",
          "xmm25", "xmm26", "xmm27", "xmm28", "xmm29", "xmm30", "xmm31");
}
[[gnu::noinline, gnu::target("avx")]] void fill_ymm(const unsigned char* block) {
    asm volatile(
        "vmovdqu (%0), %%ymm0\n\tvmovdqu (%0), %%ymm1\n\tvmovdqu (%0), %%ymm2\n\tvmovdqu (%0), %%ymm3\n\t"
        "vmovdqu (%0), %%ymm4\n\tvmovdqu (%0), %%ymm5\n\tvmovdqu (%0), %%ymm6\n\tvmovdqu (%0), %%ymm7\n\t"
        "vmovdqu (%0), %%ymm8\n\tvmovdqu (%0), %%ymm9\n\tvmovdqu (%0), %%ymm10\n\tvmovdqu (%0), %%ymm11\n\t"
        "vmovdqu (%0), %%ymm12\n\tvmovdqu (%0), %%ymm13\n\tvmovdqu (%0), %%ymm14\n\tvmovdqu (%0), %%ymm15" ::"r"(block)
        : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", "xmm12",
          "xmm13", "xmm14", "xmm15");
}
[[gnu::noinline]] void fill_xmm(const unsigned char* block) {
    asm volatile(
        "movdqu (%0), %%xmm0\n\tmovdqu (%0), %%xmm1\n\tmovdqu (%0), %%xmm2\n\tmovdqu (%0), %%xmm3\n\t"
        "movdqu (%0), %%xmm4\n\tmovdqu (%0), %%xmm5\n\tmovdqu (%0), %%xmm6\n\tmovdqu (%0), %%xmm7\n\t"
        "movdqu (%0), %%xmm8\n\tmovdqu (%0), %%xmm9\n\tmovdqu (%0), %%xmm10\n\tmovdqu (%0), %%xmm11\n\t"
        "movdqu (%0), %%xmm12\n\tmovdqu (%0), %%xmm13\n\tmovdqu (%0), %%xmm14\n\tmovdqu (%0), %%xmm15" ::"r"(block)
        : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", "xmm12",
          "xmm13", "xmm14", "xmm15");
}

void fill_vector_registers(const std::array<unsigned char, 64>& block) {
    if (__builtin_cpu_supports("avx512f")) {
        fill_zmm(block.data());
    } else if (__builtin_cpu_supports("avx")) {
        fill_ymm(block.data());
    } else {
        fill_xmm(block.data());
    }
}

// Room for XSAVE's image of every register state the system enables; empty where there is none.
std::vector<unsigned char> register_image_room() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & bit_OSXSAVE) == 0) return {};
    __cpuid_count(0xd, 0, a, b, c, d);
    return std::vector<unsigned char>(b + 64);
}

// The calling thread's registers into the room, all states the system enables.
void save_registers(std::vector<unsigned char>& room) {
    auto* image =
        reinterpret_cast<unsigned char*>((reinterpret_cast<std::uintptr_t>(room.data()) + 63) & ~std::uintptr_t{63});
    asm volatile("xsave64 (%0)" ::"r"(image), "a"(0xffffffffU), "d"(0xffffffffU) : "memory");
}

#endif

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

// Copy routines (the C library's memcpy, OpenSSL's ciphers) leave the bytes they moved in vector
// registers, and a thread keeps them while it waits, for a core dump to write out: a worker's next
// task finds nothing of the one before in them.
TEST(TaskPoolTest, AWorkerKeepsNothingOfATaskInItsVectorRegisters) {
#if defined(__x86_64__)
    std::vector<unsigned char> room = register_image_room();
    if (room.empty()) GTEST_SKIP() << "the system saves no register states with XSAVE";
    std::array<unsigned char, 64> block{};
    randombytes_buf(block.data(), block.size());

    TaskPool pool(TaskPoolSettings{.max_threads = 1});
    Gate gate;
    std::promise<void> saved;
    const bool filling = pool.submit([&] {
        gate.pass();
        fill_vector_registers(block);
    });
    // Queued while the first waits at the gate, on the pool's only thread: it runs next on that thread.
    const bool saving = pool.submit([&] {
        save_registers(room);
        saved.set_value();
    });
    gate.open();
    ASSERT_TRUE(filling && saving);
    ASSERT_EQ(saved.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);

    const std::string_view image(reinterpret_cast<const char*>(room.data()), room.size());
    for (std::size_t at = 0; at < block.size(); at += 16) {
        const std::string_view piece(reinterpret_cast<const char*>(block.data() + at), 16);
        EXPECT_EQ(image.find(piece), std::string_view::npos) << "bytes " << at << " to " << at + 16 << " of the block";
    }
#else
    GTEST_SKIP() << "the registers are read with XSAVE";
#endif
}

}  // namespace
}  // namespace tavra::core
