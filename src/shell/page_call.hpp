#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/json_arguments.hpp"

namespace tavra::shell {

class WindowShell;

// What a page's pending call is answered with: a JSON value, or a rejection text.
struct PageAnswer {
    bool ok = false;
    std::string content;  // the JSON value when ok, else the text
    bool operator==(const PageAnswer&) const = default;
};

namespace detail {
struct ReplyChannel;
}

// The one-shot reply channel of a page call. Copies share the channel; the first answer wins and
// later ones are dropped. May be answered from any thread. A call whose every copy is released
// unanswered is rejected with a fixed text, so that no page waits for ever.
class PageReply {
public:
    // `deliver` gets the answer once, on the thread that answers.
    explicit PageReply(std::function<void(PageAnswer)> deliver);

    void resolve(std::string json_value) const;
    void reject(std::string text) const;
    [[nodiscard]] bool answered() const noexcept;

private:
    std::shared_ptr<detail::ReplyChannel> channel_;
};

// One page call of an application command, handed to the command handler by value.
struct PageCommandCall {
    std::string name;
    core::JsonArguments args;  // the JSON object the page passed, as the shell read it
    std::string window_label;  // of the window whose page made the call
    PageReply reply;
};

// Returns false for a name it does not handle; the shell then answers the call itself. Runs on the
// event loop's thread and must not block it: long work goes to a worker that answers later.
using CommandHandler = std::function<bool(WindowShell&, PageCommandCall)>;

}  // namespace tavra::shell
