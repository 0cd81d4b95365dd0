/*
 * Keeps a page load's subscriptions in a vector, in the order they were made. Ids come from a
 * counter that only rises, so removing a subscription never frees its id for a later one.
 */
#include "shell/event_subscriptions.hpp"

#include <algorithm>

namespace tavra::shell {

std::uint64_t listen_event(EventSubscriptions& subscriptions, std::string_view event, std::uint64_t callback) {
    const std::uint64_t id = subscriptions.next_id++;
    subscriptions.entries.push_back({std::string(event), id, callback});
    return id;
}

bool unlisten_event(EventSubscriptions& subscriptions, std::string_view event, std::uint64_t id) {
    // Both must match: an id given with another event's name removes nothing.
    const auto found = std::find_if(subscriptions.entries.begin(), subscriptions.entries.end(),
                                    [&](const EventSubscriptions::Entry& e) { return e.id == id && e.event == event; });
    if (found == subscriptions.entries.end()) return false;
    subscriptions.entries.erase(found);
    return true;
}

std::vector<EventDelivery> event_deliveries(const EventSubscriptions& subscriptions, std::string_view event) {
    // The result holds copies, so it stays valid if subscriptions change during delivery.
    std::vector<EventDelivery> deliveries;
    for (const EventSubscriptions::Entry& e : subscriptions.entries) {
        if (e.event == event) deliveries.push_back({e.id, e.callback});
    }
    return deliveries;
}

}  // namespace tavra::shell
