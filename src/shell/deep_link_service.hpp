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
// from every later launch that the single-instance service turns away. Thread-safe.
class DeepLinkService {
public:
    using Listener = std::function<void(std::string_view payload_json)>;

    // `schemes`: the URL schemes, in lower case, that the program is installed to open.
    explicit DeepLinkService(std::vector<std::string> schemes);

    // A launch's arguments after the program's path. Exactly one argument that reads as an absolute
    // URL of one of the schemes becomes the current links and is announced to the listener as a JSON
    // array holding its serialisation; any other list changes and announces nothing.
    void take_launch_arguments(std::span<const std::string> arguments);

    // The one listener of announcements, for the life of the service; called on the announcing
    // thread, outside the service's lock.
    void subscribe(Listener listener);

    // The latest recognised link as a one-element list; nothing before the first.
    [[nodiscard]] std::optional<std::vector<std::string>> current_links() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> schemes_;
    std::optional<std::vector<std::string>> current_;
    Listener listener_;
};

}  // namespace tavra::shell
