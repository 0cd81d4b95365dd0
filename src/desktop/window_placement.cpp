/*
 * Works out a window's top-left corner from the work area's edges and the margin, then keeps it
 * from passing the left or top edge. Signed overflow would be undefined, so sums and differences
 * go through unsigned arithmetic.
 */
#include "desktop/window_placement.hpp"

#include <algorithm>

namespace tavra::desktop {
namespace {

// Values from 2147483648 up come out negative.
std::int32_t as_signed(std::uint32_t value) noexcept { return static_cast<std::int32_t>(value); }

std::int32_t wrapping_sum(std::int32_t a, std::int32_t b) noexcept {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

std::int32_t wrapping_difference(std::int32_t a, std::int32_t b) noexcept {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// left + width - window width - margin, then raised to the left edge.
std::int32_t right_aligned_x(const shell::WorkArea& area, shell::PhysicalSize size, std::int32_t margin) noexcept {
    // With left 0, width 1920, a window 400 wide and margin 24, x is 1920 - 400 - 24 = 1496; a
    // window 2000 wide gives -104, raised to 0.
    const std::int32_t right = wrapping_sum(area.left, as_signed(area.width));
    return std::max(area.left, wrapping_difference(wrapping_difference(right, as_signed(size.width)), margin));
}

}  // namespace

shell::PhysicalPosition top_right_position(const shell::WorkArea& area, shell::PhysicalSize size,
                                           std::int32_t margin) noexcept {
    return {right_aligned_x(area, size, margin), std::max(area.top, wrapping_sum(area.top, margin))};
}

shell::PhysicalPosition bottom_right_position(const shell::WorkArea& area, shell::PhysicalSize size,
                                              std::int32_t margin) noexcept {
    const std::int32_t bottom = wrapping_sum(area.top, as_signed(area.height));
    // With top 0, height 1080, a window 200 tall and margin 18, y is 862.
    const std::int32_t y = wrapping_difference(wrapping_difference(bottom, as_signed(size.height)), margin);
    return {right_aligned_x(area, size, margin), std::max(area.top, y)};
}

}  // namespace tavra::desktop
