#include "desktop/window_placement.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tavra::desktop {
namespace {

using shell::PhysicalPosition;
using shell::PhysicalSize;
using shell::WorkArea;

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

struct Case {
    const char* name;
    WorkArea area;
    PhysicalSize main;
    PhysicalSize avatar;
    PhysicalPosition main_at;
    PhysicalPosition avatar_at;
};

TEST(WindowPlacement, MainAtTopRightAndAvatarAtBottomRightOfTheWorkArea) {
    const Case cases[] = {
        {"full HD with a bottom taskbar", {0, 0, 1920, 1040}, {430, 680}, {96, 108}, {1466, 24}, {1806, 914}},
        {"taskbar at the top", {0, 40, 1920, 1040}, {430, 680}, {96, 108}, {1466, 64}, {1806, 954}},
        {"taskbar on the right edge", {0, 0, 1856, 1080}, {430, 680}, {96, 108}, {1402, 24}, {1742, 954}},
        // Margins stay physical pixels at a scale of 1.5; only the windows grow.
        {"scale 1.5", {0, 0, 2880, 1560}, {645, 1020}, {144, 162}, {2211, 24}, {2718, 1380}},
        {"primary monitor right of another", {1920, 0, 2560, 1400}, {430, 680}, {96, 108}, {4026, 24}, {4366, 1274}},
        {"primary monitor left of the origin",
         {-1280, -200, 1280, 1024},
         {430, 680},
         {96, 108},
         {-454, -176},
         {-114, 698}},
        // Too narrow or too low for a window and its margin: the window keeps to the left or top edge.
        {"narrower than a window and its margin", {100, 50, 440, 700}, {430, 680}, {96, 108}, {100, 74}, {426, 624}},
        {"lower than the avatar and its margin", {0, 10, 1920, 120}, {430, 680}, {96, 108}, {1466, 34}, {1806, 10}},
        {"empty work area", {5, 7, 0, 0}, {430, 680}, {96, 108}, {5, 31}, {5, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(top_right_position(c.area, c.main, kMainWindowMargin), c.main_at);
        EXPECT_EQ(bottom_right_position(c.area, c.avatar, kAvatarWindowMargin), c.avatar_at);
    }
}

// 32-bit sums wrap instead of failing; the larger of the sum and the edge wins.
TEST(WindowPlacement, SumsWrapLikeThirtyTwoBitIntegers) {
    // top + 24 wraps past the largest value: the window stays at the top.
    EXPECT_EQ(top_right_position({0, kMax - 10, 1920, 100}, {430, 680}, kMainWindowMargin).y, kMax - 10);
    EXPECT_EQ(top_right_position({0, kMax - 24, 1920, 100}, {430, 680}, kMainWindowMargin).y, kMax);
    // left + width wraps negative: the left edge wins.
    EXPECT_EQ(top_right_position({kMax - 100, 0, 1000, 100}, {430, 680}, kMainWindowMargin).x, kMax - 100);
    // A width beyond the largest signed value is read as a negative one.
    EXPECT_EQ(top_right_position({0, 0, 1920, 100}, {0xFFFFFFFFU, 680}, kMainWindowMargin).x, 1897);
    // bottom - height - margin wraps below the smallest value to a large one, which wins.
    EXPECT_EQ(bottom_right_position({0, kMin, 10, 10}, {96, 108}, kAvatarWindowMargin),
              (PhysicalPosition{0, kMax - 115}));
}

}  // namespace
}  // namespace tavra::desktop
