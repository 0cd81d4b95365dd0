#pragma once

#include <string_view>

namespace tavra::connection {

// How this program names itself to the service; both connections say the same.
inline constexpr std::string_view kServiceUserAgent = "VornDesktop/2.4.19";
inline constexpr std::string_view kDeviceName = "Vorn Desktop";
inline constexpr std::string_view kClientVersion = "2.4.19";
// The service knows this client only under this platform name, whatever system it runs on.
inline constexpr std::string_view kServicePlatform = "windows";

}  // namespace tavra::connection
