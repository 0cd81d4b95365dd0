#pragma once

// A W3C WebDriver client for the end-to-end tests: the commands they use, over plain HTTP to a
// driver on 127.0.0.1. Every failure the driver reports, and every answer that is not one, throws
// WebDriverError with the command and the driver's message.

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavra::e2e {

using Json = nlohmann::json;

struct WebDriverError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What the driver grants a script beyond the waits the script allows itself: a busy machine's
// slowness in starting it, in running what is not a wait and in answering.
inline constexpr std::chrono::milliseconds kScriptMargin = std::chrono::seconds(30);

// Whether the driver on this port answers its status as ready for a new session.
[[nodiscard]] bool driver_ready(int driver_port);

class WebDriverSession {
public:
    // A new session; the capabilities go in as "alwaysMatch". Waits up to `patience` for the answer.
    WebDriverSession(int driver_port, const Json& capabilities,
                     std::chrono::seconds patience = std::chrono::seconds(60));
    WebDriverSession(const WebDriverSession&) = delete;
    WebDriverSession& operator=(const WebDriverSession&) = delete;
    // Ends the session; a driver that is already gone is no failure.
    ~WebDriverSession();

    [[nodiscard]] const Json& capabilities() const { return capabilities_; }

    [[nodiscard]] std::vector<std::string> window_handles();
    void switch_to_window(const std::string& handle);
    [[nodiscard]] std::string title();
    [[nodiscard]] std::string url();

    // The script is a function body; `arguments` holds the arguments. It waits for nothing.
    Json execute(const std::string& script, const Json& arguments = Json::array());
    // The script calls the last of its arguments with the result, waiting at most `allowed` for
    // what it awaits (the limits it takes among its arguments add up to no more; none: a few
    // frames at most). The driver's script time-out is set to that and kScriptMargin, so that the
    // script's own limits, not the driver's, tell a wait that took too long.
    Json execute_async(const std::string& script, const Json& arguments = Json::array(),
                       std::chrono::milliseconds allowed = std::chrono::milliseconds(0));

    // The first element matching the CSS selector, by reference.
    [[nodiscard]] std::optional<std::string> find(const std::string& css_selector);
    void click(const std::string& element);
    // Types into the element as a keyboard does; "\ue007" is the Enter key.
    void send_keys(const std::string& element, const std::string& text);

    // The current window's page as PNG bytes.
    [[nodiscard]] std::string screenshot_png();

private:
    // `patience`: how long the answer may take to come.
    Json command(const std::string& method, const std::string& path, const Json& body = Json::object(),
                 std::chrono::milliseconds patience = std::chrono::seconds(60));
    Json run_script(const std::string& path, const std::string& script, const Json& arguments,
                    std::chrono::milliseconds allowed);

    int port_;
    std::string id_;
    Json capabilities_;
    // The script time-out this client last set; nothing before it sets one.
    std::optional<std::chrono::milliseconds> script_budget_;
};

// What a WebDriver server calls an element in its answers.
inline constexpr const char* kElementKey = "element-6066-11e4-a52e-4f735466cecf";

}  // namespace tavra::e2e
