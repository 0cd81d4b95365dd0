#pragma once

// The pages' requests are read off the event loop: a request can be large (a file travels as one
// JSON number per byte) and the windows must keep drawing while it is read. One worker reads them
// one at a time, in the order they came, and hands each back to the event loop in that same order,
// so whatever runs on the loop (the inline commands, the shell's operations) sees the pages' calls as
// they were made.

#include <functional>
#include <memory>
#include <span>

#include "core/result.hpp"
#include "core/task_pool.hpp"
#include "shell/bridge_message.hpp"

namespace tavra::shell {

class PageRequestReader {
public:
    // Hands work to the event loop, in order; false once the loop takes no more.
    using ToLoop = std::function<bool(std::function<void()>)>;
    // Gets the read request, or why it could not be read, on the event loop.
    using Done = std::function<void(Result<BridgeRequest, BridgeMessageError>)>;

    explicit PageRequestReader(ToLoop to_loop);
    // Reads what was handed over before it returns; what it hands back then finds the loop closed.
    ~PageRequestReader() = default;

    // Returns at once. `message` is read in place: it must stay valid while `owner` lives, and is
    // the reader's alone. A request whose reading cannot start, or whose answer the loop no longer
    // takes, drops `done` unrun.
    void read(std::span<char> message, std::shared_ptr<const void> owner, Done done);

private:
    ToLoop to_loop_;
    core::TaskPool worker_;
};

}  // namespace tavra::shell
