#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tavra::shell {

// The origin the embedded pages are served under. The scheme is registered as secure, so a page
// there is a secure context like one served over HTTPS.
inline constexpr std::string_view kAppScheme = "tavra";
inline constexpr std::string_view kAppHost = "localhost";

// What the embedded pages may load and run, sent with every answer of their scheme. Scripts come
// only from files of the application's own scheme: no inline script, no `javascript:` address, no
// string made code, so that nothing dropped, pasted or injected into a page can reach the bridge.
// Nothing is fetched from anywhere; images and styles come from the application's own files, and
// images also from the page's own object addresses (the previews of the files it attaches).
// The shell's own scripts are injected by the engine and are not subject to it.
inline constexpr std::string_view kPageContentSecurityPolicy =
    "default-src 'none'; script-src tavra:; style-src tavra:; img-src tavra: blob:; base-uri 'none'; "
    "form-action 'none'; frame-ancestors 'none'";

// "tavra://localhost/" followed by the page's path.
[[nodiscard]] std::string app_page_url(std::string_view page);

// Whether `uri` lies on the application's own origin.
[[nodiscard]] bool is_app_page_url(std::string_view uri);

// Where a navigation would show its page, and whether the user asked for it (a click) rather than a
// script or an embedded frame on its own.
struct NavigationRequest {
    std::string_view uri;
    bool new_window = false;
    bool user_gesture = false;
};

enum class NavigationVerdict : std::uint8_t {
    Allow,          // our own origin, in the web view that asked
    OpenInBrowser,  // an outside http(s) address the user asked for: the user's browser, never a window of ours
    Refuse,
};

struct NavigationDecision {
    NavigationVerdict verdict = NavigationVerdict::Refuse;
    std::string browser_url;  // for OpenInBrowser: the address as the check read it, serialised anew
    bool operator==(const NavigationDecision&) const = default;
};

[[nodiscard]] NavigationDecision decide_navigation(const NavigationRequest& request);

}  // namespace tavra::shell
