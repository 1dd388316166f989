#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tavrelle {

// An icon as StatusNotifierItem carries it: ARGB32 pixels, each four bytes in network byte
// order (alpha, red, green, blue), not premultiplied, row after row without padding.
struct Pixmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> argb;

    friend bool operator==(const Pixmap&, const Pixmap&) = default;
};

// The layout of an image as an image loader hands it over: rows of `stride` bytes, each pixel
// red, green, blue and, when `has_alpha`, alpha, not premultiplied.
struct RgbaImage {
    std::span<const std::uint8_t> bytes;
    int width = 0;
    int height = 0;
    std::size_t stride = 0;
    bool has_alpha = true;
};

// `image` as a Pixmap; an empty one when its bytes are fewer than its size says.
Pixmap pixmap_from_rgba(const RgbaImage& image);

// The icon of a stopped daemon: grey, and fainter.
Pixmap stopped_pixmap(const Pixmap& icon);

// The icon of a sync that fails: the icon with a red dot in its lower right corner, ringed in
// white so that it shows on dark and light panels alike.
Pixmap failing_pixmap(const Pixmap& icon);

} // namespace tavrelle
