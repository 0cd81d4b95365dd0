/*
 * Checks how work that must not be interrupted is counted and waited for at shutdown. A section
 * enters the count and leaves it when destroyed; closing refuses new sections, and the wait then
 * reports whether the count reached zero before its deadline.
 */
#include "core/committed_work.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace tavra::core {
namespace {

using Clock = std::chrono::steady_clock;

TEST(CommittedWork, TheEndWaitsForWhatRunsAndLetsNothingNewBegin) {
    CommittedWork work;
    auto running = CommittedSection::enter(work);
    ASSERT_TRUE(running);
    // Nested work of the same kind counts on its own.
    auto nested = CommittedSection::enter(work);
    ASSERT_TRUE(nested);

    close_committed_work(work);
    EXPECT_FALSE(CommittedSection::enter(work)) << "work began after the end did";
    // A deadline already past: the running work is not waited for.
    EXPECT_FALSE(wait_for_committed_work(work, Clock::now()));

    // One section is still open after this, so the wait below has something to wait for.
    nested.reset();
    std::promise<void> ended;
    // The thread takes over the open section and ends it when told to, which lets the count drop
    // while the main thread may already be waiting.
    std::thread finishing([&, section = std::move(*running)]() mutable {
        ended.get_future().wait();
        { const CommittedSection last = std::move(section); }
    });
    // Moving the section out left the optional engaged, so this destroys just the emptied object.
    running.reset();
    ended.set_value();
    EXPECT_TRUE(wait_for_committed_work(work, Clock::now() + std::chrono::minutes(1)));
    finishing.join();
}

TEST(CommittedWork, NothingRunningSettlesAtOnce) {
    CommittedWork work;
    { const auto done = CommittedSection::enter(work); }
    close_committed_work(work);
    // The deadline has passed already, yet the answer is true: an empty count settles the wait
    // before time matters.
    EXPECT_TRUE(wait_for_committed_work(work, Clock::now()));
}

}  // namespace
}  // namespace tavra::core
