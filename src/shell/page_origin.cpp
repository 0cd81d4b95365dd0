#include "shell/page_origin.hpp"

#include "core/url.hpp"

namespace tavra::shell {

std::string app_page_url(std::string_view page) {
    std::string url(kAppScheme);
    url += "://";
    url += kAppHost;
    url += '/';
    url += page;
    return url;
}

bool is_app_page_url(std::string_view uri) {
    const auto url = core::parse_url(uri);
    return url && url->scheme == kAppScheme && url->host == kAppHost && !url->port && url->username.empty() &&
           url->password.empty() && !url->opaque_path;
}

NavigationDecision decide_navigation(const NavigationRequest& request) {
    if (is_app_page_url(request.uri)) {
        // The application has exactly its own windows: a page of ours opens no further one.
        return {request.new_window ? NavigationVerdict::Refuse : NavigationVerdict::Allow, {}};
    }
    const auto url = core::parse_url(request.uri);
    if (!url || (url->scheme != "http" && url->scheme != "https")) return {};
    // A frame or script that navigates by itself sends nobody anywhere.
    if (!request.user_gesture) return {};
    return {NavigationVerdict::OpenInBrowser, core::url_href(*url)};
}

}  // namespace tavra::shell
