#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

namespace tavra::quorvane {

// Build settings of the authorization connection. There is deliberately no run-time switch for
// any of them.
inline constexpr std::string_view kConnectionBaseText = "https://desktop.quorvane.com";
// What a developer's build or a test sends to a service on this machine instead.
inline constexpr std::string_view kConnectionHost = kConnectionBaseText.substr(std::string_view("https://").size());

inline constexpr std::chrono::milliseconds kConnectionTimeout{15'000};
inline constexpr std::chrono::milliseconds kChatRequestTimeout{75'000};
inline constexpr std::chrono::milliseconds kMediaUploadTimeout{45'000};

inline constexpr std::size_t kConnectionAnswerLimit = 131'072;
inline constexpr std::size_t kMediaUploadAnswerLimit = 16'384;

}  // namespace tavra::quorvane
