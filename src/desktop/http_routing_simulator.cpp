#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>

#include "core/http_routing.hpp"
#include "pairing_client/pairing_settings.hpp"
#include "quorvane_client/connection_settings.hpp"

namespace tavra::core {

namespace {

// The service simulator's own default (tools/simulator).
constexpr int kDefaultSimulatorPort = 8443;

int simulator_port() {
    const char* text = std::getenv("TAVRA_SIMULATOR_PORT");
    if (text == nullptr) return kDefaultSimulatorPort;
    const std::string_view digits(text);
    int port = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (error == std::errc() && end == digits.data() + digits.size() && port > 0 && port <= 65535) return port;
    static std::once_flag told;
    std::call_once(
        told, [] { std::fprintf(stderr, "TAVRA_SIMULATOR_PORT is not a port; using %d\n", kDefaultSimulatorPort); });
    return kDefaultSimulatorPort;
}

}  // namespace

// A developer's build talks to the service simulator, never to the service: the hosts of both
// connections go to the simulator's port on this machine, and only the test CA that signed its
// certificate is trusted, so no answer from anywhere else would be accepted.
std::optional<HttpRouting> current_http_routing() {
    static const std::string port = std::to_string(simulator_port());
    static const HttpRouting routing{
        {std::string(quorvane::kConnectionHost) + ":443:127.0.0.1:" + port,
         std::string(pairing::kPairingHost) + ":443:127.0.0.1:" + port},
        TAVRA_SIMULATOR_CA_FILE,
    };
    return routing;
}

}  // namespace tavra::core
