#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/semantic_version.hpp"
#include "core/http_client.hpp"
#include "core/result.hpp"
#include "updater/build_platform.hpp"
#include "updater/update_decision.hpp"

namespace tavra::updater {

struct CheckRequest {
    std::span<const std::string> endpoints;  // templates, tried in order
    app::SemanticVersion running;
    std::string_view running_text;                    // what {{current_version}} becomes
    std::span<const std::string_view> platform_keys;  // looked up in a description's "platforms", in order
    std::chrono::milliseconds timeout{15'000};
    std::string_view arch = kBuildArch;  // what {{arch}} becomes
};

// An offer, with the description it came from as the endpoint sent it.
struct CheckedOffer {
    UpdateOffer offer;
    std::string description;
};

enum class CheckFailure : std::uint8_t {
    NoEndpoint,   // no endpoint template fills to an https address
    NoAnswer,     // no endpoint gave a readable answer with a success status
    Undecidable,  // a newer release that names no package for this copy
};

// Asks the endpoints in order until one answers: 204 is "no update", another success status carries a
// release description. An endpoint that fails, answers another status or an unreadable description
// is logged and the next one asked.
[[nodiscard]] Result<std::optional<CheckedOffer>, CheckFailure> check_for_update(const core::HttpClient& client,
                                                                                 const CheckRequest& request);

}  // namespace tavra::updater
