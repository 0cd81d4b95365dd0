/*
 * Pins down which addresses count as the application's own pages and what becomes of a navigation:
 * allowed in place, handed to the browser, or refused. The first two tests run tables of
 * independent rows; the last looks at the address that comes with the verdict.
 */
#include "shell/page_origin.hpp"

#include <gtest/gtest.h>

namespace tavra::shell {
namespace {

// Scheme letter case, path, query and fragment do not matter, but a port, a user name, a missing
// `//` or a host that merely starts with localhost makes the address foreign.
TEST(AppPageUrl, NamesPagesOnTheApplicationsOrigin) {
    EXPECT_EQ(app_page_url("index.html"), "tavra://localhost/index.html");
    const struct {
        std::string_view uri;
        bool ours;
    } cases[] = {
        {"tavra://localhost/index.html", true},
        {"tavra://localhost/assets/index-B9ALSfUC.js?x#y", true},
        {"TAVRA://localhost/", true},
        {"tavra://localhost:80/", false},
        {"tavra://user@localhost/", false},
        {"tavra://localhost.evil.test/", false},
        {"tavra://evil.test/index.html", false},
        {"tavra:localhost/index.html", false},
        {"https://localhost/index.html", false},
        {"about:blank", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        EXPECT_EQ(is_app_page_url(c.uri), c.ours);
    }
}

TEST(DecideNavigation, KeepsPagesOnOurOriginAndSendsClickedLinksToTheBrowser) {
    const struct {
        // The flags are new_window, then user_gesture. An own page needs no click but is refused a
        // new window; http and https go out only after a click, in either kind of window.
        NavigationRequest request;
        NavigationVerdict verdict;
    } cases[] = {
        {{"tavra://localhost/index.html", false, false}, NavigationVerdict::Allow},
        {{"tavra://localhost/index.html", false, true}, NavigationVerdict::Allow},
        {{"tavra://localhost/index.html", true, true}, NavigationVerdict::Refuse},
        {{"https://quorvane.example/autorizar-vorn", false, true}, NavigationVerdict::OpenInBrowser},
        {{"http://example.test/", true, true}, NavigationVerdict::OpenInBrowser},
        // A script or an embedded frame that navigates by itself sends the user nowhere.
        {{"https://example.test/", false, false}, NavigationVerdict::Refuse},
        {{"https://example.test/", true, false}, NavigationVerdict::Refuse},
        {{"file:///etc/passwd", false, true}, NavigationVerdict::Refuse},
        {{"javascript:alert(1)", false, true}, NavigationVerdict::Refuse},
        {{"data:text/html,x", false, true}, NavigationVerdict::Refuse},
        {{"vorn-quorvane://auth/callback", false, true}, NavigationVerdict::Refuse},
        {{"tavra://evil.test/", false, true}, NavigationVerdict::Refuse},
        {{"not a url", false, true}, NavigationVerdict::Refuse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.request.uri) + (c.request.new_window ? " new window" : "") +
                     (c.request.user_gesture ? " clicked" : ""));
        EXPECT_EQ(decide_navigation(c.request).verdict, c.verdict);
    }
}

// The browser is handed the address the check read, never the page's own text of it.
TEST(DecideNavigation, HandsTheBrowserTheAddressAsRead) {
    // Scheme and host come out in lower case, 443 is dropped as the https default, and the space
    // becomes %20.
    EXPECT_EQ(decide_navigation({"HTTPS://Example.TEST:443/a b?q#f", false, true}),
              (NavigationDecision{NavigationVerdict::OpenInBrowser, "https://example.test/a%20b?q#f"}));
    // A backslash counts as a slash in https addresses, so the host ends at evil.test and
    // `@service.test` is path. Read as plain text, evil.test could pass for a user name at
    // service.test.
    EXPECT_EQ(decide_navigation({"https://evil.test\\@service.test/", false, true}).browser_url,
              "https://evil.test/@service.test/");
    EXPECT_EQ(decide_navigation({"tavra://localhost/index.html", false, true}).browser_url, "");
}

}  // namespace
}  // namespace tavra::shell
