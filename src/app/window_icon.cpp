/*
 * Turns a set of PNG pictures into one RGBA icon of a requested size. load_icon_at_size settles
 * the target size, picks a picture, has decode_png_rgba unpack it and passes the result through
 * resample only when its dimensions differ from the target. The first failure along that path is
 * returned as an IconLoadError. No state is kept between calls.
 */
#include "app/window_icon.hpp"

#include <png.h>

#include <algorithm>
#include <cmath>

namespace tavra::app {
namespace {

constexpr int kFallbackIconSide = 32;
constexpr int kSystemLargeIconMetric = 0;  // X11 reports none
// Bounds the pixel buffer before it is allocated: 4096 x 4096 x 4 bytes is 64 MiB at most.
constexpr std::uint32_t kLargestDecodedSide = 4096;

// Releases what libpng holds for the image on every way out of the decoder, including early
// returns and a throwing allocation.
struct PngImageGuard {
    png_image* image;
    ~PngImageGuard() { png_image_free(image); }
};

// One source pixel's share of a destination pixel along a single axis.
struct AxisWeight {
    std::uint32_t source;
    double weight;
};

// For each destination pixel along one axis, the source pixels it covers and by how much,
// normalised so the weights add up to 1.
std::vector<std::vector<AxisWeight>> axis_weights(std::uint32_t source_size, std::uint32_t target_size) {
    std::vector<std::vector<AxisWeight>> weights(target_size);
    const double scale = static_cast<double>(source_size) / target_size;
    for (std::uint32_t d = 0; d < target_size; ++d) {
        // Destination pixel d covers [low, high) in source coordinates. Going from 48 to 32 the
        // scale is 1.5, so pixel 0 covers 0 to 1.5: source 0 weighs 1 / 1.5 = 0.667 and source 1
        // weighs 0.5 / 1.5 = 0.333.
        const double low = d * scale;
        const double high = (d + 1) * scale;
        const auto first = static_cast<std::uint32_t>(std::floor(low));
        // Capped because rounding in high could otherwise push the ceiling one past the last
        // source pixel.
        const auto last = std::min(source_size, static_cast<std::uint32_t>(std::ceil(high)));
        for (std::uint32_t s = first; s < last; ++s) {
            const double covered = std::min(high, s + 1.0) - std::max(low, static_cast<double>(s));
            if (covered > 0) {
                weights[d].push_back(AxisWeight{s, covered / (high - low)});
            }
        }
    }
    return weights;
}

// Averages in premultiplied alpha so transparent pixels lend no colour to the edges.
RgbaImage resample(const RgbaImage& source, std::uint32_t width, std::uint32_t height) {
    // A pixel's weight is the product of its row and column weights, so the two axes can be worked
    // out once and reused for the whole picture.
    const auto columns = axis_weights(source.width, width);
    const auto rows = axis_weights(source.height, height);
    RgbaImage out{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            double sum[4] = {0, 0, 0, 0};
            for (const auto& row : rows[y]) {
                for (const auto& column : columns[x]) {
                    const std::uint8_t* pixel =
                        &source.rgba[(std::size_t{row.source} * source.width + column.source) * 4];
                    const double weight = row.weight * column.weight;
                    // Colour is weighted by alpha here and divided by the alpha sum below. An
                    // opaque red pixel and a transparent one at half weight each give alpha 127.5,
                    // stored as 128, while red stays 255 instead of dropping to half.
                    const double alpha = pixel[3] * weight;
                    sum[0] += pixel[0] * alpha;
                    sum[1] += pixel[1] * alpha;
                    sum[2] += pixel[2] * alpha;
                    sum[3] += alpha;
                }
            }
            std::uint8_t* target = &out.rgba[(std::size_t{y} * width + x) * 4];
            for (int c = 0; c < 3; ++c) {
                // A fully transparent result has no alpha to divide by, so its colour is set to 0.
                target[c] =
                    sum[3] > 0 ? static_cast<std::uint8_t>(std::lround(std::clamp(sum[c] / sum[3], 0.0, 255.0))) : 0;
            }
            target[3] = static_cast<std::uint8_t>(std::lround(std::clamp(sum[3], 0.0, 255.0)));
        }
    }
    return out;
}

}  // namespace

std::string_view icon_load_error_text(IconLoadError error) noexcept {
    switch (error) {
        case IconLoadError::SizeOutOfRange: return "the requested icon size is out of range";
        case IconLoadError::NoImage: return "the icon holds no image";
        case IconLoadError::DecodeFailed: return "the icon image is not a PNG that decodes";
    }
    return "unknown error";
}

tavra::Result<RgbaImage, IconLoadError> decode_png_rgba(std::span<const std::uint8_t> png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    const PngImageGuard guard{&image};
    // Reads only the header, which makes the dimensions known before any pixel memory is reserved.
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
        return IconLoadError::DecodeFailed;
    }
    if (image.width == 0 || image.height == 0 || image.width > kLargestDecodedSide ||
        image.height > kLargestDecodedSide) {
        return IconLoadError::DecodeFailed;
    }
    // Must be set before PNG_IMAGE_SIZE and the final read: both go by this format, which gives
    // four bytes per pixel whatever the file's own colour type.
    image.format = PNG_FORMAT_RGBA;
    RgbaImage decoded{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
    // A row stride of 0 means tightly packed rows, the layout resample indexes by.
    if (!png_image_finish_read(&image, nullptr, decoded.rgba.data(), 0, nullptr)) {
        return IconLoadError::DecodeFailed;
    }
    return decoded;
}

tavra::Result<RgbaImage, IconLoadError> load_icon_at_size(std::span<const IconImage> images, int metric_width,
                                                          int metric_height) {
    // Each side falls back on its own, so a request of 0 x 48 becomes 32 x 48.
    const int width = metric_width > 0 ? metric_width : kFallbackIconSide;
    const int height = metric_height > 0 ? metric_height : kFallbackIconSide;
    if (width > kLargestIconRequest || height > kLargestIconRequest) {
        return IconLoadError::SizeOutOfRange;
    }
    if (images.empty()) {
        return IconLoadError::NoImage;
    }
    // The pictures are square, so the longer side decides which one has enough detail for both.
    const auto wanted = static_cast<std::uint32_t>(std::max(width, height));
    const IconImage* chosen = nullptr;
    for (const auto& image : images) {
        // With sizes 16, 24, 32, 48, 64 and 256, a request for 40 picks 48. The order of the list
        // does not matter.
        if (image.size >= wanted && (chosen == nullptr || image.size < chosen->size)) {
            chosen = &image;
        }
    }
    if (chosen == nullptr) {
        // Reached when every picture is smaller than wanted: a request for 300 takes 256 and
        // enlarges it. The list is known not to be empty here, so the iterator can be
        // dereferenced.
        chosen = &*std::max_element(images.begin(), images.end(),
                                    [](const IconImage& a, const IconImage& b) { return a.size < b.size; });
    }
    auto decoded = decode_png_rgba(chosen->png);
    if (!decoded) {
        return decoded.error();
    }
    const auto target_width = static_cast<std::uint32_t>(width);
    const auto target_height = static_cast<std::uint32_t>(height);
    // Compares the decoded dimensions, not the declared size that guided the choice, so a picture
    // whose declared size is off still comes out at the target size.
    if (decoded->width == target_width && decoded->height == target_height) {
        return decoded;
    }
    return resample(*decoded, target_width, target_height);
}

tavra::Result<RgbaImage, IconLoadError> load_default_window_icon() {
    return load_icon_at_size(application_icon_images(), kSystemLargeIconMetric, kSystemLargeIconMetric);
}

}  // namespace tavra::app
