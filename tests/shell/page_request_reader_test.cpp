#include "shell/page_request_reader.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavra::shell {
namespace {

// The event loop, played by the test's own thread: work posted from the reader's worker waits here
// until the test runs it. A hand-back may be held on the worker until the test lets it through; one
// made on the loop's own thread (a request read there) is never held, but noted.
class TestLoop {
public:
    bool post(std::function<void()> work) {
        std::unique_lock lock(mutex_);
        ++posts_;
        changed_.notify_all();
        if (std::this_thread::get_id() == loop_thread_) {
            posted_on_loop_ = true;
        } else {
            changed_.wait(lock, [&] { return posts_ <= allowed_posts_; });
        }
        waiting_.push_back(std::move(work));
        changed_.notify_all();
        return true;
    }

    // Lets through the hand-backs up to the n-th; later ones wait on the worker.
    void allow_posts(std::size_t n) {
        const std::lock_guard lock(mutex_);
        allowed_posts_ = n;
        changed_.notify_all();
    }

    void wait_for_post_attempts(std::size_t n) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return posts_ >= n; });
    }

    // Runs what waits, in order, until `count` pieces of work have run in all.
    void run_until(std::size_t count) {
        while (ran_ < count) {
            std::function<void()> work;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return !waiting_.empty(); });
                work = std::move(waiting_.front());
                waiting_.pop_front();
            }
            work();
            ++ran_;
        }
    }

    void run_now(std::function<void()> work) {
        {
            const std::lock_guard lock(mutex_);
            waiting_.push_back(std::move(work));
        }
        run_until(ran_ + 1);
    }

    [[nodiscard]] bool posted_on_loop() {
        const std::lock_guard lock(mutex_);
        return posted_on_loop_;
    }

    PageRequestReader::ToLoop to_loop() {
        return [this](std::function<void()> work) { return post(std::move(work)); };
    }

private:
    const std::thread::id loop_thread_ = std::this_thread::get_id();
    bool posted_on_loop_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> waiting_;
    std::size_t posts_ = 0;
    std::size_t allowed_posts_ = static_cast<std::size_t>(-1);
    std::size_t ran_ = 0;
};

std::string command(std::string_view name, std::string_view args = "{}") {
    return R"({"kind":"command","name":")" + std::string(name) + R"(","args":)" + std::string(args) + "}";
}

// What a page sends with a large attachment: every byte one JSON number.
std::string large_command() {
    std::string bytes = "[";
    for (int i = 0; i < 3'000'000; ++i) {
        if (i) bytes += ',';
        bytes += std::to_string(i % 256);
    }
    bytes += ']';
    return command("large", R"({"attachments":[{"name":"a","mimeType":"b","bytes":)" + bytes + "}]}");
}

void read(PageRequestReader& reader, std::string message, std::vector<std::string>& seen) {
    auto owned = std::make_shared<std::string>(std::move(message));
    reader.read(std::span<char>(owned->data(), owned->size()), owned,
                [&seen](Result<BridgeRequest, BridgeMessageError> request) {
                    seen.push_back(request ? request->name : "malformed");
                });
}

// A large request ahead of small ones: each comes back to the loop in the order the pages sent
// them, a malformed one in its place too.
TEST(PageRequestReader, HandsRequestsBackInTheOrderTheyCame) {
    TestLoop loop;
    std::vector<std::string> seen;
    {
        PageRequestReader reader(loop.to_loop());
        read(reader, large_command(), seen);
        read(reader, command("set_avatar_visual_state", R"({"state":"thinking"})"), seen);
        read(reader, "{", seen);
        read(reader, command("set_avatar_visual_state", R"({"state":"ready"})"), seen);
        loop.run_until(4);
    }
    EXPECT_EQ(seen,
              (std::vector<std::string>{"large", "set_avatar_visual_state", "malformed", "set_avatar_visual_state"}));
}

// While a request is still with the worker, the loop goes on with its own work: handing a request
// over costs the loop nothing but the hand-over.
TEST(PageRequestReader, TheLoopRunsOtherWorkWhileARequestIsRead) {
    TestLoop loop;
    std::vector<std::string> seen;
    PageRequestReader reader(loop.to_loop());
    loop.allow_posts(0);
    read(reader, large_command(), seen);
    loop.wait_for_post_attempts(1);
    EXPECT_FALSE(loop.posted_on_loop());

    bool drawn = false;
    loop.run_now([&] { drawn = true; });
    EXPECT_TRUE(drawn);
    EXPECT_TRUE(seen.empty());

    loop.allow_posts(1);
    loop.run_until(2);
    EXPECT_EQ(seen, (std::vector<std::string>{"large"}));
}

}  // namespace
}  // namespace tavra::shell
