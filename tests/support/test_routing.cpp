#include "support/test_routing.hpp"

#include <mutex>
#include <utility>

namespace {

// Requests on worker threads read the routing while a test thread may be replacing it.
std::mutex routing_mutex;
std::optional<tavra::core::HttpRouting> routing_now;

std::optional<tavra::core::HttpRouting> exchange_routing(std::optional<tavra::core::HttpRouting> routing) {
    std::lock_guard lock(routing_mutex);
    return std::exchange(routing_now, std::move(routing));
}

}  // namespace

namespace tavra::core {

std::optional<HttpRouting> current_http_routing() {
    std::lock_guard lock(routing_mutex);
    return routing_now;
}

}  // namespace tavra::core

namespace tavra::test {

void set_test_routing(std::optional<core::HttpRouting> routing) {
    static_cast<void>(exchange_routing(std::move(routing)));
}

ScopedTestRouting::ScopedTestRouting(core::HttpRouting routing) : previous_(exchange_routing(std::move(routing))) {}

ScopedTestRouting::~ScopedTestRouting() { static_cast<void>(exchange_routing(std::move(previous_))); }

}  // namespace tavra::test
