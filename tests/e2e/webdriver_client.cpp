#include "e2e/webdriver_client.hpp"

#include <httplib.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "core/base64.hpp"

namespace tavra::e2e {
namespace {

using namespace std::chrono_literals;

// Each request gets a client of its own, so a time-out changed by one caller doesn't carry over to
// the next.
httplib::Client client_for(int port) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(5s);
    // A screenshot of a busy page may take long; a script sets its own.
    client.set_read_timeout(60s);
    client.set_write_timeout(10s);
    return client;
}

// Checks run from the transport inwards: a reply came, it is a JSON object with "value", its
// status is 200. The shape comes before the status because WebDriver wraps its errors in "value"
// too, and their text is wanted in the exception.
Json answer_value(const std::string& what, const httplib::Result& result) {
    if (!result) throw WebDriverError(what + ": no answer (" + httplib::to_string(result.error()) + ")");
    // With exceptions off, a body that is not JSON parses to a discarded value, tested on the next
    // line.
    const Json answer = Json::parse(result->body, nullptr, false);
    if (answer.is_discarded() || !answer.is_object() || !answer.contains("value")) {
        throw WebDriverError(what + ": answer " + std::to_string(result->status) +
                             " is not WebDriver's: " + result->body.substr(0, 200));
    }
    const Json& value = answer["value"];
    if (result->status != 200) {
        std::string message = what + ": " + std::to_string(result->status);
        if (value.is_object()) {
            message += " " + value.value("error", std::string()) + ": " + value.value("message", std::string());
        }
        throw WebDriverError(message);
    }
    return value;
}

// The answer's value as a T; an answer of another shape is the driver's failure too.
template <class T>
T value_as(const std::string& what, const Json& value) {
    try {
        return value.get<T>();
    } catch (const Json::exception&) {
        throw WebDriverError(what + ": unexpected answer " + value.dump().substr(0, 200));
    }
}

}  // namespace

// A refused connection or a status other than 200 gives false rather than a throw, so this can be
// asked before the driver listens.
bool driver_ready(int driver_port) {
    auto client = client_for(driver_port);
    client.set_connection_timeout(1s);
    const auto result = client.Get("/status");
    if (!result || result->status != 200) return false;
    const Json answer = Json::parse(result->body, nullptr, false);
    return !answer.is_discarded() && answer.contains("value") && answer["value"].value("ready", false);
}

// If this throws, the destructor doesn't run, so no DELETE goes out with an empty id.
WebDriverSession::WebDriverSession(int driver_port, const Json& capabilities, std::chrono::seconds patience)
    : port_(driver_port) {
    auto client = client_for(port_);
    client.set_read_timeout(patience);
    const Json body{{"capabilities", {{"alwaysMatch", capabilities}}}};
    const Json value = answer_value("new session", client.Post("/session", body.dump(), "application/json"));
    if (!value.is_object() || !value.contains("sessionId") || !value["sessionId"].is_string()) {
        throw WebDriverError("new session: no session id in " + value.dump());
    }
    id_ = value["sessionId"].get<std::string>();
    capabilities_ = value.value("capabilities", Json::object());
}

WebDriverSession::~WebDriverSession() {
    // An exception leaving a destructor would end the process, so whatever is thrown here is
    // dropped.
    try {
        auto client = client_for(port_);
        client.set_read_timeout(5s);
        static_cast<void>(client.Delete("/session/" + id_));
    } catch (...) {
    }
}

// Any method other than "GET" is sent as a POST. A GET ignores `body`; a POST without one sends
// "{}", as WebDriver expects an object even for a click.
Json WebDriverSession::command(const std::string& method, const std::string& path, const Json& body,
                               std::chrono::milliseconds patience) {
    auto client = client_for(port_);
    client.set_read_timeout(patience);
    const std::string target = "/session/" + id_ + path;
    const std::string what = method + " " + path;
    if (method == "GET") return answer_value(what, client.Get(target));
    return answer_value(what, client.Post(target, body.dump(), "application/json"));
}

std::vector<std::string> WebDriverSession::window_handles() {
    return value_as<std::vector<std::string>>("window handles", command("GET", "/window/handles"));
}

void WebDriverSession::switch_to_window(const std::string& handle) {
    static_cast<void>(command("POST", "/window", {{"handle", handle}}));
}

std::string WebDriverSession::title() { return value_as<std::string>("title", command("GET", "/title")); }

std::string WebDriverSession::url() { return value_as<std::string>("url", command("GET", "/url")); }

Json WebDriverSession::execute(const std::string& script, const Json& arguments) {
    return run_script("/execute/sync", script, arguments, 0ms);
}

Json WebDriverSession::execute_async(const std::string& script, const Json& arguments,
                                     std::chrono::milliseconds allowed) {
    return run_script("/execute/async", script, arguments, allowed);
}

// The driver's default script time-out (30 s) is shorter than what some scripts rightly wait: each
// runs under a time-out set from its own waits. A sync script after a long one gets the short one
// back, so that a page that hangs fails it as soon as before.
Json WebDriverSession::run_script(const std::string& path, const std::string& script, const Json& arguments,
                                  std::chrono::milliseconds allowed) {
    // With `allowed` at 40 s the budget is 70 s, sent as 70000 ms, and the HTTP read waits 100 s.
    // A sync script allows 0, giving 30 s and 60 s.
    const std::chrono::milliseconds budget = allowed + kScriptMargin;
    // An empty optional differs from every budget, so the first script always sets the time-out;
    // later ones send it only on a change.
    if (script_budget_ != budget) {
        static_cast<void>(command("POST", "/timeouts", {{"script", budget.count()}}));
        // Stored only once the driver has accepted it: after a throw above, the next script tries
        // again.
        script_budget_ = budget;
    }
    // The driver takes a while past its time-out to say the script ran out of it.
    return command("POST", path, {{"script", script}, {"args", arguments}}, budget + kScriptMargin);
}

// Asks for the plural "/elements", where no match is an empty array and becomes nullopt; the
// singular command would report it as an error and throw.
std::optional<std::string> WebDriverSession::find(const std::string& css_selector) {
    const Json found = command("POST", "/elements", {{"using", "css selector"}, {"value", css_selector}});
    if (!found.is_array()) throw WebDriverError("find elements: unexpected answer " + found.dump().substr(0, 200));
    if (found.empty()) return std::nullopt;
    const Json& element = found.front();
    if (!element.is_object() || !element.contains(kElementKey)) {
        throw WebDriverError("find elements: unexpected element " + element.dump().substr(0, 200));
    }
    return value_as<std::string>("find elements", element[kElementKey]);
}

void WebDriverSession::click(const std::string& element) {
    static_cast<void>(command("POST", "/element/" + element + "/click"));
}

void WebDriverSession::send_keys(const std::string& element, const std::string& text) {
    static_cast<void>(command("POST", "/element/" + element + "/value", {{"text", text}}));
}

std::string WebDriverSession::screenshot_png() {
    const std::string encoded = value_as<std::string>("screenshot", command("GET", "/screenshot"));
    const auto decoded = core::base64_decode(encoded);
    if (!decoded) throw WebDriverError("screenshot: not base64");
    // Built from the iterator range, so zero bytes within the PNG are kept.
    return std::string(decoded->begin(), decoded->end());
}

}  // namespace tavra::e2e
