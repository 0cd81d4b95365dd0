#pragma once

#include <cstdint>

#include "shell/window_shell.hpp"

namespace tavra::desktop {

// Margins from the work area's edges, in physical pixels: not multiplied by the scale factor.
inline constexpr std::int32_t kMainWindowMargin = 24;
inline constexpr std::int32_t kAvatarWindowMargin = 18;

// The outer top-left corner that puts a window of `size` at the top right of `area`, `margin` from
// the right and the top edge; never left of the area's left edge. The sums are 32-bit
// two's-complement and wrap: a top that lies less than `margin` below the largest value keeps the
// window at the area's top.
[[nodiscard]] shell::PhysicalPosition top_right_position(const shell::WorkArea& area, shell::PhysicalSize size,
                                                         std::int32_t margin) noexcept;

// The same at the bottom right; never above the area's top edge.
[[nodiscard]] shell::PhysicalPosition bottom_right_position(const shell::WorkArea& area, shell::PhysicalSize size,
                                                            std::int32_t margin) noexcept;

}  // namespace tavra::desktop
