#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavra::shell {

// The links the operating system hands to the program on its command line: at its own start, and
// from every later launch that the single-instance service turns away. A link is held only until it
// is handed over, and every copy of it the service made is wiped then. Thread-safe.
class DeepLinkService {
public:
    using Listener = std::function<void(std::string_view payload_json)>;

    // `schemes`: the URL schemes, in lower case, that the program is installed to open.
    explicit DeepLinkService(std::vector<std::string> schemes);
    DeepLinkService(const DeepLinkService&) = delete;
    DeepLinkService& operator=(const DeepLinkService&) = delete;
    ~DeepLinkService();

    // A launch's arguments after the program's path. Exactly one argument that reads as an absolute
    // URL of one of the schemes is a link: it is announced to the listener as a JSON array holding
    // its serialisation, or, while nobody listens yet, kept as the current links in place of any
    // earlier ones. Any other list changes and announces nothing. True for a link.
    bool take_launch_arguments(std::span<const std::string> arguments);

    // The one listener of announcements, for the life of the service; called on the announcing
    // thread, outside the service's lock. The payload is wiped once the listener returns: it keeps
    // its own copies of what it needs.
    void subscribe(Listener listener);

    // Hands over the link kept before anybody listened, as a one-element list, and keeps nothing;
    // nothing when there is none.
    [[nodiscard]] std::optional<std::vector<std::string>> take_current_links();

private:
    mutable std::mutex mutex_;
    std::vector<std::string> schemes_;
    std::optional<std::vector<std::string>> current_;
    Listener listener_;
};

}  // namespace tavra::shell
