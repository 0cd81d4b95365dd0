/*
 * Sends one GET that accepts HTML through the core HTTP client and reduces the outcome to a
 * status; a missing client or answer gives -1.
 */
#include "support/test_browser.hpp"

#include "core/http_client.hpp"

namespace tavra::test {

int open_as_browser(const std::string& url) {
    const auto client = core::make_http_client({std::chrono::milliseconds(10000), "TestBrowser/1"});
    if (!client) return -1;
    core::HttpRequest request;
    request.method = "GET";
    request.url = url;
    request.headers = {{"Accept", "text/html"}};
    const auto page = core::read_http_answer(*client, request, 64 * 1024);
    return page ? page->status : -1;
}

}  // namespace tavra::test
