#include "shell/deep_link_service.hpp"

#include <algorithm>
#include <utility>

#include "core/json_writer.hpp"
#include "core/url.hpp"

namespace tavra::shell {

DeepLinkService::DeepLinkService(std::vector<std::string> schemes) : schemes_(std::move(schemes)) {}

void DeepLinkService::take_launch_arguments(std::span<const std::string> arguments) {
    if (arguments.size() != 1) return;
    const auto url = core::parse_url(arguments.front());
    if (!url) return;
    std::string link = core::url_href(*url);
    std::string payload = "[";
    core::append_json_string(payload, link);
    payload += ']';
    Listener listener;
    {
        const std::lock_guard lock(mutex_);
        if (std::find(schemes_.begin(), schemes_.end(), url->scheme) == schemes_.end()) return;
        current_ = std::vector<std::string>{std::move(link)};
        listener = listener_;
    }
    if (listener) listener(payload);
}

void DeepLinkService::subscribe(Listener listener) {
    const std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

std::optional<std::vector<std::string>> DeepLinkService::current_links() const {
    const std::lock_guard lock(mutex_);
    return current_;
}

}  // namespace tavra::shell
