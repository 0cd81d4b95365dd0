// The WebDriver client against a stand-in driver that keeps a session's script time-out as the
// standard says (30 s until told otherwise) and answers each script with the time-out it ran under.

#include "e2e/webdriver_client.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace {

using namespace tavra::e2e;
using namespace std::chrono_literals;

class StandInDriver {
public:
    StandInDriver() {
        server_.Post("/session", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(R"({"value":{"sessionId":"s","capabilities":{}}})", "application/json");
        });
        server_.Post("/session/s/timeouts", [this](const httplib::Request& request, httplib::Response& response) {
            script_timeout_ = Json::parse(request.body).at("script").get<std::int64_t>();
            response.set_content(R"({"value":null})", "application/json");
        });
        server_.Post(R"(/session/s/execute/(sync|async))",
                     [this](const httplib::Request&, httplib::Response& response) {
                         response.set_content(Json{{"value", script_timeout_.load()}}.dump(), "application/json");
                     });
        server_.Delete("/session/s", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(R"({"value":null})", "application/json");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) return;
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // Stopped before it runs, it would run on.
        while (!server_.is_running()) std::this_thread::yield();
    }
    StandInDriver(const StandInDriver&) = delete;
    StandInDriver& operator=(const StandInDriver&) = delete;
    ~StandInDriver() {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }

    [[nodiscard]] int port() const { return port_; }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<std::int64_t> script_timeout_{30000};
};

// Each script runs under a time-out that covers the waits it allows and a margin besides.
TEST(WebDriverClient, EachScriptRunsUnderATimeOutCoveringTheWaitsItAllows) {
    StandInDriver driver;
    ASSERT_GT(driver.port(), 0);
    WebDriverSession session(driver.port(), Json::object());
    for (const std::chrono::milliseconds allowed : {0ms, 135'000ms, 15'000ms, 0ms}) {
        SCOPED_TRACE("a script allowed " + std::to_string(allowed.count()) + " ms");
        EXPECT_GE(session.execute_async("arguments[0](null);", Json::array(), allowed).get<std::int64_t>(),
                  (allowed + kScriptMargin).count());
    }
    // After a long one, a script that waits for nothing fails as soon as before on a page that hangs.
    static_cast<void>(session.execute_async("arguments[0](null);", Json::array(), 135s));
    EXPECT_LT(session.execute("return null;").get<std::int64_t>(), 135000);
}

}  // namespace
