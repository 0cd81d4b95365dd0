#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace tavra::app {

// Width x height pixels of four bytes each: red, green, blue, alpha (not premultiplied).
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
    bool operator==(const RgbaImage&) const = default;
};

// One square picture of the application icon, as a PNG file.
struct IconImage {
    std::uint32_t size = 0;
    std::span<const std::uint8_t> png;
};

// The application icon the executable carries: 16, 24, 32, 48, 64 and 256 pixels square.
[[nodiscard]] std::span<const IconImage> application_icon_images() noexcept;

enum class IconLoadError : std::uint8_t {
    SizeOutOfRange,  // above kLargestIconRequest on either side
    NoImage,         // the icon holds no picture
    DecodeFailed,    // the picture is not a PNG that decodes
};

inline constexpr int kLargestIconRequest = 1024;

[[nodiscard]] std::string_view icon_load_error_text(IconLoadError error) noexcept;

[[nodiscard]] tavra::Result<RgbaImage, IconLoadError> decode_png_rgba(std::span<const std::uint8_t> png);

// The icon at the size the system asks for; a side of zero or less means 32. The picture of exactly
// that size when there is one, else the smallest larger one (or the largest) scaled by area averaging.
[[nodiscard]] tavra::Result<RgbaImage, IconLoadError> load_icon_at_size(std::span<const IconImage> images,
                                                                        int metric_width, int metric_height);

// The default window icon: the application icon at the system's large-icon size. X11 has no such
// metric, so the rule's fallback of 32 x 32 applies, the size Windows gives at 100 % scale.
[[nodiscard]] tavra::Result<RgbaImage, IconLoadError> load_default_window_icon();

}  // namespace tavra::app
