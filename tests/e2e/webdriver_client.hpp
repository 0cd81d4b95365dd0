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

    // The script is a function body; `arguments` holds the arguments.
    Json execute(const std::string& script, const Json& arguments = Json::array());
    // The script calls the last of its arguments with the result.
    Json execute_async(const std::string& script, const Json& arguments = Json::array());

    // The first element matching the CSS selector, by reference.
    [[nodiscard]] std::optional<std::string> find(const std::string& css_selector);
    void click(const std::string& element);
    // Types into the element as a keyboard does; "\ue007" is the Enter key.
    void send_keys(const std::string& element, const std::string& text);

    // The current window's page as PNG bytes.
    [[nodiscard]] std::string screenshot_png();

private:
    Json command(const std::string& method, const std::string& path, const Json& body = Json::object());

    int port_;
    std::string id_;
    Json capabilities_;
};

// What a WebDriver server calls an element in its answers.
inline constexpr const char* kElementKey = "element-6066-11e4-a52e-4f735466cecf";

}  // namespace tavra::e2e
