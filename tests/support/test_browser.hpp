#pragma once

// The user's browser in tests: opens an address the program handed to the browser, over the test
// routing in force (so the service's host reaches the in-process service).

#include <string>

namespace tavra::test {

// The answer's status, or -1 when the address could not be opened at all.
[[nodiscard]] int open_as_browser(const std::string& url);

}  // namespace tavra::test
