#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace tavra::commands {

enum class [[nodiscard]] BrowserOpenResult : std::uint8_t{Opened, Failed};

// Opens an address in the user's default browser. The address is handed over whole, never through
// a shell.
class BrowserOpener {
public:
    BrowserOpener() = default;
    BrowserOpener(const BrowserOpener&) = delete;
    BrowserOpener& operator=(const BrowserOpener&) = delete;
    virtual ~BrowserOpener() = default;

    virtual BrowserOpenResult open_in_browser(std::string_view url) noexcept = 0;
};

// The desktop's default handler for the address's scheme (GIO).
[[nodiscard]] std::unique_ptr<BrowserOpener> make_desktop_browser_opener();

}  // namespace tavra::commands
