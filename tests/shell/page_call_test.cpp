/*
 * Checks that a page call gets one answer: the first given through any copy of its PageReply, or a
 * rejection once the copies are gone. Each test collects what reaches the delivery callback and
 * compares the whole vector, so a second delivery fails as surely as a wrong one.
 */
#include "shell/page_call.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "shell/shell_error_texts.hpp"

namespace tavra::shell {
namespace {

TEST(PageReply, AnswersOnceWhoeverAnswersFirst) {
    std::vector<PageAnswer> delivered;
    PageReply reply([&](PageAnswer answer) { delivered.push_back(std::move(answer)); });
    const PageReply copy = reply;
    EXPECT_FALSE(copy.answered());
    copy.resolve(R"({"content":"olá"})");
    reply.reject("tarde demais");
    reply.resolve("null");
    EXPECT_TRUE(reply.answered());
    EXPECT_EQ(delivered, (std::vector<PageAnswer>{{true, R"({"content":"olá"})"}}));
}

// A task that ends without answering must not leave the page's promise pending for ever.
TEST(PageReply, ACallReleasedUnansweredIsRejected) {
    std::vector<PageAnswer> delivered;
    {
        PageReply reply([&](PageAnswer answer) { delivered.push_back(std::move(answer)); });
        PageCommandCall call{"read_quorvane_history", core::JsonArguments::from_text("{}"), "main", reply};
        // The closure takes the call over and never answers; by the closing brace below, both its
        // copy of the reply and `reply` are gone.
        std::thread([moved = std::move(call)] {}).join();
    }
    EXPECT_EQ(delivered, (std::vector<PageAnswer>{{false, std::string(kUnansweredCallText)}}));
}

TEST(PageReply, MayBeAnsweredFromAnotherThread) {
    std::vector<PageAnswer> delivered;
    PageReply reply([&](PageAnswer answer) { delivered.push_back(std::move(answer)); });
    // Joining first orders the worker's push before the read of `delivered`, which has no lock.
    std::thread([reply] { reply.reject("falhou"); }).join();
    EXPECT_EQ(delivered, (std::vector<PageAnswer>{{false, "falhou"}}));
}

}  // namespace
}  // namespace tavra::shell
