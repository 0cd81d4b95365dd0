/*
 * Gives a page call one answer through a channel that all copies of the reply share; destroying
 * the channel with its last copy sends the rejection if nothing answered before.
 */
#include "shell/page_call.hpp"

#include <atomic>

#include "shell/shell_error_texts.hpp"

namespace tavra::shell {
namespace detail {

struct ReplyChannel {
    std::function<void(PageAnswer)> deliver;
    std::atomic<bool> answered{false};

    void answer(PageAnswer answer) {
        // The exchange returns the old value, so when two threads answer at once exactly one sees
        // false and delivers.
        if (answered.exchange(true)) return;
        deliver(std::move(answer));
    }

    ~ReplyChannel() {
        try {
            answer(PageAnswer{false, std::string(kUnansweredCallText)});
        } catch (...) {
            // A destructor may run during unwinding; the page then learns nothing more.
        }
    }
};

}  // namespace detail

PageReply::PageReply(std::function<void(PageAnswer)> deliver) : channel_(std::make_shared<detail::ReplyChannel>()) {
    channel_->deliver = std::move(deliver);
}

void PageReply::resolve(std::string json_value) const { channel_->answer(PageAnswer{true, std::move(json_value)}); }

void PageReply::reject(std::string text) const { channel_->answer(PageAnswer{false, std::move(text)}); }

bool PageReply::answered() const noexcept { return channel_->answered.load(); }

}  // namespace tavra::shell
