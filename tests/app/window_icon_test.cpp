/*
 * Checks how window icons are chosen, decoded and scaled. The first two tests use the pictures
 * built into the application; the others encode small PNG fixtures whose colours show which
 * picture was used and how its pixels were mixed. Failures are told apart by error: a size out of
 * range, a picture that does not decode, or no picture at all.
 */
#include "app/window_icon.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <vector>

namespace tavra::app {
namespace {

// Encodes RGBA pixels as a PNG file, for fixtures.
std::vector<std::uint8_t> encode_png(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgba) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With a null buffer libpng only reports the size needed; the second call then writes into a
    // buffer of that size. A row stride of 0 lets libpng work it out from the width.
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr));
    std::vector<std::uint8_t> png(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr));
    // The second call sets size to the bytes really written.
    png.resize(size);
    return png;
}

std::vector<std::uint8_t> solid(std::uint32_t side, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::vector<std::uint8_t> rgba;
    for (std::uint32_t i = 0; i < side * side; ++i) {
        rgba.insert(rgba.end(), {r, g, b, 255});
    }
    return rgba;
}

TEST(WindowIcon, DefaultIconIsTheApplicationIconAt32Pixels) {
    const auto icon = load_default_window_icon();
    ASSERT_TRUE(icon.ok());
    EXPECT_EQ(icon->width, 32u);
    EXPECT_EQ(icon->height, 32u);
    ASSERT_EQ(icon->rgba.size(), 32u * 32u * 4u);

    std::vector<std::uint32_t> sizes;
    for (const auto& image : application_icon_images()) {
        sizes.push_back(image.size);
        const auto decoded = decode_png_rgba(image.png);
        ASSERT_TRUE(decoded.ok()) << image.size;
        EXPECT_EQ(decoded->width, image.size);
        EXPECT_EQ(decoded->height, image.size);
        // The default icon must match the stored 32-pixel picture pixel for pixel.
        if (image.size == 32) {
            EXPECT_EQ(*decoded, *icon);
        }
    }
    EXPECT_EQ(sizes, (std::vector<std::uint32_t>{16, 24, 32, 48, 64, 256}));
}

TEST(WindowIcon, SizeFollowsTheSystemMetric) {
    struct Case {
        int width;
        int height;
        std::uint32_t expected_width;
        std::uint32_t expected_height;
    };
    // Zero or negative metrics fall back to 32, each side on its own: -5 by 48 gives 32 by 48. 40
    // has no stored picture and 300 exceeds the largest, 256, yet both must come out at the size
    // asked for.
    for (const Case& c : std::vector<Case>{{0, 0, 32, 32},
                                           {-5, 48, 32, 48},
                                           {48, 48, 48, 48},
                                           {40, 40, 40, 40},
                                           {32, 16, 32, 16},
                                           {300, 300, 300, 300}}) {
        const auto icon = load_icon_at_size(application_icon_images(), c.width, c.height);
        ASSERT_TRUE(icon.ok()) << c.width << "x" << c.height;
        EXPECT_EQ(icon->width, c.expected_width);
        EXPECT_EQ(icon->height, c.expected_height);
        EXPECT_EQ(icon->rgba.size(), std::size_t{c.expected_width} * c.expected_height * 4);
    }
    // One side out of range is enough to refuse the whole request.
    const auto too_large = load_icon_at_size(application_icon_images(), 1025, 32);
    ASSERT_FALSE(too_large.ok());
    EXPECT_EQ(too_large.error(), IconLoadError::SizeOutOfRange);
}

TEST(WindowIcon, ScalesFromTheSmallestPictureThatIsLargeEnough) {
    const auto red16 = encode_png(16, 16, solid(16, 255, 0, 0));
    const auto blue64 = encode_png(64, 64, solid(64, 0, 0, 255));
    const std::vector<IconImage> images = {{16, red16}, {64, blue64}};
    // For 32 the 16-pixel picture is too small, so the blue one is scaled down. For 100 neither is
    // large enough, and the larger one, again blue, is scaled up.
    for (const int side : {32, 100}) {
        const auto icon = load_icon_at_size(images, side, side);
        ASSERT_TRUE(icon.ok());
        EXPECT_EQ(icon->rgba[0], 0) << side;
        EXPECT_EQ(icon->rgba[2], 255) << side;
    }
    // Both pictures are large enough for 8, and the smaller, red one wins.
    const auto small = load_icon_at_size(images, 8, 8);
    ASSERT_TRUE(small.ok());
    EXPECT_EQ(small->rgba[0], 255);
}

TEST(WindowIcon, TransparentPixelsLendNoColourWhenScaling) {
    // Opaque red beside fully transparent green: halving the width gives half-transparent red.
    const auto png = encode_png(2, 1, {255, 0, 0, 255, 0, 255, 0, 0});
    const std::vector<IconImage> images = {{2, png}};
    const auto icon = load_icon_at_size(images, 1, 1);
    ASSERT_TRUE(icon.ok());
    // Alpha averages to (255 + 0) / 2 = 127.5, rounded to 128. Colour is weighted by alpha, so the
    // green pixel has weight 0 and red stays 255; a plain average would give a muddy half red,
    // half green.
    EXPECT_EQ(icon->rgba, (std::vector<std::uint8_t>{255, 0, 0, 128}));
}

TEST(WindowIcon, ReportsPicturesThatDoNotDecode) {
    // Only the first four bytes of the PNG signature are right.
    const std::vector<std::uint8_t> not_png = {0x89, 'P', 'N', 'G', 0, 0, 0, 0};
    const std::vector<IconImage> broken = {{32, not_png}};
    const auto icon = load_icon_at_size(broken, 32, 32);
    ASSERT_FALSE(icon.ok());
    EXPECT_EQ(icon.error(), IconLoadError::DecodeFailed);

    const auto none = load_icon_at_size({}, 32, 32);
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error(), IconLoadError::NoImage);
}

}  // namespace
}  // namespace tavra::app
