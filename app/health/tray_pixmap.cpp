/*
 * Turns decoded image bytes into ARGB pixels and derives two variants of an icon from them, a
 * faded grey one and one with a badge. The variants work on a copy and leave the icon they are
 * given as it was. They rely on `argb` holding exactly width * height * 4 bytes, which the
 * conversion ensures; an empty pixmap comes back empty.
 */
#include "app/health/tray_pixmap.hpp"

#include <algorithm>
#include <cmath>

namespace tavrelle {
namespace {

constexpr std::size_t pixel_bytes = 4;

std::size_t pixel_count(const Pixmap& pixmap)
{
    return static_cast<std::size_t>(pixmap.width) * static_cast<std::size_t>(pixmap.height);
}

struct Argb {
    std::uint8_t a, r, g, b;
};

Argb pixel_at(const Pixmap& pixmap, std::size_t index)
{
    const std::uint8_t* p = pixmap.argb.data() + index * pixel_bytes;
    return {p[0], p[1], p[2], p[3]};
}

void set_pixel(Pixmap& pixmap, std::size_t index, Argb pixel)
{
    std::uint8_t* p = pixmap.argb.data() + index * pixel_bytes;
    p[0] = pixel.a;
    p[1] = pixel.r;
    p[2] = pixel.g;
    p[3] = pixel.b;
}

std::uint8_t to_byte(double value)
{
    // Rounds and clamps before narrowing, since a plain cast would cut off the fraction and could
    // not hold values outside 0 to 255.
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

// `top` laid over `bottom` with `coverage` (0 to 1) of it, as a painter does.
Argb over(Argb top, double coverage, Argb bottom)
{
    const double top_alpha = top.a / 255.0 * coverage;
    const double bottom_alpha = bottom.a / 255.0;
    const double alpha = top_alpha + bottom_alpha * (1 - top_alpha);
    if (alpha <= 0) {
        return {0, 0, 0, 0};
    }
    // Colours are not premultiplied, so each is weighted by its alpha and the sum divided by the
    // resulting alpha. White at coverage 0.5 over a fully transparent pixel thus stays 255 in
    // colour, with alpha 128.
    const auto mix = [&](std::uint8_t t, std::uint8_t b) {
        return to_byte((t * top_alpha + b * bottom_alpha * (1 - top_alpha)) / alpha);
    };
    return {to_byte(alpha * 255), mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b)};
}

} // namespace

Pixmap pixmap_from_rgba(const RgbaImage& image)
{
    const std::size_t channels = image.has_alpha ? 4 : 3;
    // A negative size becomes 0 before the cast, which would otherwise turn it into a huge
    // unsigned number.
    const auto width = static_cast<std::size_t>(std::max(image.width, 0));
    const auto height = static_cast<std::size_t>(std::max(image.height, 0));
    // The last row need not carry its padding: a 2 by 2 image without alpha and with a stride of 8
    // needs 8 + 6 = 14 bytes, not 16.
    if (width == 0 || height == 0 || image.stride < width * channels ||
        image.bytes.size() < (height - 1) * image.stride + width * channels) {
        return {};
    }
    Pixmap pixmap{image.width, image.height,
                  std::vector<std::uint8_t>(width * height * pixel_bytes)};
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint8_t* in = image.bytes.data() + y * image.stride + x * channels;
            set_pixel(pixmap, y * width + x,
                      {image.has_alpha ? in[3] : std::uint8_t{255}, in[0], in[1], in[2]});
        }
    }
    return pixmap;
}

Pixmap stopped_pixmap(const Pixmap& icon)
{
    Pixmap grey = icon;
    for (std::size_t i = 0; i < pixel_count(grey); ++i) {
        const Argb pixel = pixel_at(grey, i);
        // Rec. 601 luma, lifted towards a mid grey so that a dark icon stays visible.
        const std::uint8_t luma =
            to_byte((0.299 * pixel.r + 0.587 * pixel.g + 0.114 * pixel.b) * 0.6 + 0.4 * 160);
        // Black comes out as grey 64 and white as 217; an opaque pixel gets alpha 153, and a
        // transparent one stays transparent.
        set_pixel(grey, i, {to_byte(pixel.a * 0.6), luma, luma, luma});
    }
    return grey;
}

Pixmap failing_pixmap(const Pixmap& icon)
{
    Pixmap badged = icon;
    const double size = std::min(icon.width, icon.height);
    const double radius = size * 0.25;
    const double ring = std::max(1.0, size / 16);
    // The red dot ends half a ring short of the edge, so the outer half of the ring is cut off
    // there. At 22 pixels the radius is 5.5, the ring 1.375 and the centre 15.8125.
    const double centre_x = icon.width - radius - ring / 2;
    const double centre_y = icon.height - radius - ring / 2;
    constexpr Argb red{255, 220, 38, 38};
    constexpr Argb white{255, 255, 255, 255};
    for (int y = 0; y < icon.height; ++y) {
        for (int x = 0; x < icon.width; ++x) {
            const double distance = std::hypot(x + 0.5 - centre_x, y + 0.5 - centre_y);
            // Edges a pixel wide, so that the dot is round at 22 pixels as at 128.
            const double outer = std::clamp(radius + ring - distance + 0.5, 0.0, 1.0);
            if (outer <= 0) {
                continue;
            }
            const double inner = std::clamp(radius - distance + 0.5, 0.0, 1.0);
            const std::size_t index =
                static_cast<std::size_t>(y) * static_cast<std::size_t>(icon.width) +
                static_cast<std::size_t>(x);
            // White goes down as a full disc, with the red over it, so the red's soft edge blends
            // into white and not into the icon.
            const Argb ringed = over(white, outer, pixel_at(badged, index));
            set_pixel(badged, index, over(red, inner, ringed));
        }
    }
    return badged;
}

} // namespace tavrelle
