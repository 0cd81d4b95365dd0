#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavra::shell {

// The event subscriptions of one page load; a new load starts with none.
struct EventSubscriptions {
    struct Entry {
        std::string event;
        std::uint64_t id = 0;
        std::uint64_t callback = 0;  // the page's callback id for the handler
    };
    std::vector<Entry> entries;
    std::uint64_t next_id = 1;
};

// The new subscription's id.
[[nodiscard]] std::uint64_t listen_event(EventSubscriptions& subscriptions, std::string_view event,
                                         std::uint64_t callback);
// False when there is no such subscription.
bool unlisten_event(EventSubscriptions& subscriptions, std::string_view event, std::uint64_t id);

struct EventDelivery {
    std::uint64_t id;
    std::uint64_t callback;
    bool operator==(const EventDelivery&) const = default;
};

// The subscriptions to `event`, in the order they were made.
[[nodiscard]] std::vector<EventDelivery> event_deliveries(const EventSubscriptions& subscriptions,
                                                          std::string_view event);

}  // namespace tavra::shell
