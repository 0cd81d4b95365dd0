/*
 * Recognises a launch that carries a link and passes it on, either at once to the listener or
 * through a single kept slot. The mutex guards the slot and the listener, while parsing and the
 * listener's call happen outside it. Subscribing does not deliver a kept link; that takes a
 * separate call to take it. Subscribing first and taking afterwards leaves no gap in which a new
 * link could sit unnoticed.
 */
#include "shell/deep_link_service.hpp"

#include <algorithm>
#include <utility>

#include "core/json_writer.hpp"
#include "core/url.hpp"
#include "core/wipe.hpp"

namespace tavra::shell {
namespace {

void wipe_links(std::optional<std::vector<std::string>>& links) noexcept {
    if (!links) return;
    for (std::string& link : *links) core::wipe(link);
    links.reset();
}

}  // namespace

DeepLinkService::DeepLinkService(std::vector<std::string> schemes) : schemes_(std::move(schemes)) {}

DeepLinkService::~DeepLinkService() { wipe_links(current_); }

bool DeepLinkService::take_launch_arguments(std::span<const std::string> arguments) {
    if (arguments.size() != 1) return false;
    auto url = core::parse_url(arguments.front());
    if (!url) return false;
    // A callback link's query holds an authorization code: no copy of it outlives the hand-over.
    std::string link = core::url_href(*url);
    if (url->query) core::wipe(*url->query);
    std::string payload = "[";
    core::append_json_string(payload, link);
    payload += ']';
    Listener listener;
    {
        const std::lock_guard lock(mutex_);
        if (std::find(schemes_.begin(), schemes_.end(), url->scheme) == schemes_.end()) {
            core::wipe(link);
            core::wipe(payload);
            return false;
        }
        wipe_links(current_);
        // The listener is copied under the lock and called after its release, so it may call back
        // into the service without deadlock.
        listener = listener_;
        // Kept only until a listener takes it: the launch's own link waits for setup.
        if (!listener) current_ = std::vector<std::string>{std::move(link)};
    }
    if (listener) listener(payload);
    core::wipe(link);
    core::wipe(payload);
    return true;
}

void DeepLinkService::subscribe(Listener listener) {
    const std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

std::optional<std::vector<std::string>> DeepLinkService::take_current_links() {
    const std::lock_guard lock(mutex_);
    // The strings are moved out unwiped, so clearing them is now up to the caller.
    return std::exchange(current_, std::nullopt);
}

}  // namespace tavra::shell
