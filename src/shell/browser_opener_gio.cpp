#include <gio/gio.h>

#include <memory>
#include <string>

#include "commands/browser_opener.hpp"
#include "secure_vault/glib_handle.hpp"

namespace tavra::commands {

namespace {

// Hands the address to the desktop's default handler for its scheme; no shell ever sees it.
class GioBrowserOpener final : public BrowserOpener {
public:
    BrowserOpenResult open_in_browser(std::string_view url) noexcept override {
        try {
            const std::string address(url);
            GError* raw_error = nullptr;
            const gboolean launched = g_app_info_launch_default_for_uri(address.c_str(), nullptr, &raw_error);
            const vault::GErrorHandle error(raw_error);
            return launched && !error ? BrowserOpenResult::Opened : BrowserOpenResult::Failed;
        } catch (...) {
            return BrowserOpenResult::Failed;
        }
    }
};

}  // namespace

std::unique_ptr<BrowserOpener> make_desktop_browser_opener() { return std::make_unique<GioBrowserOpener>(); }

}  // namespace tavra::commands
