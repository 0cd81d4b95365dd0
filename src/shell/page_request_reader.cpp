/*
 * Reads page requests on a single worker, then passes each result to the event loop, where the
 * caller's callback runs.
 */
#include "shell/page_request_reader.hpp"

#include <utility>

namespace tavra::shell {

// One thread: two requests never overtake each other.
PageRequestReader::PageRequestReader(ToLoop to_loop)
    : to_loop_(std::move(to_loop)), worker_(core::TaskPoolSettings{.max_threads = 1}) {}

void PageRequestReader::read(std::span<char> message, std::shared_ptr<const void> owner, Done done) {
    // The task keeps its own reference to owner, so the bytes behind message outlive this call.
    static_cast<void>(worker_.submit([to_loop = to_loop_, message, owner = std::move(owner), done = std::move(done)] {
        auto request = read_bridge_request(message, owner);
        static_cast<void>(to_loop([done, request = std::move(request)]() mutable { done(std::move(request)); }));
    }));
}

}  // namespace tavra::shell
