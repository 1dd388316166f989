// Icons as the tray takes them: pixels turned into StatusNotifierItem's ARGB order, and the
// state's marks drawn on them.
#include "app/health/tray_pixmap.hpp"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace tavrelle {
namespace {

// Channels are int so that expectations compare plain numbers, but filled_square narrows each to a
// byte, so they must stay within 0 to 255.
struct Argb {
    int a, r, g, b;
};

// Pixels lie row after row, four bytes each and without padding: in a 32-wide pixmap, (24, 4)
// starts at byte (4 * 32 + 24) * 4 = 608. The coordinates are not checked, so they must lie inside
// the pixmap.
Argb at(const Pixmap& pixmap, int x, int y)
{
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(pixmap.width) +
                           static_cast<std::size_t>(x)) *
        4;
    return {pixmap.argb[i], pixmap.argb[i + 1], pixmap.argb[i + 2], pixmap.argb[i + 3]};
}

Pixmap filled_square(int size, Argb colour)
{
    Pixmap pixmap{size, size, {}};
    for (int i = 0; i < size * size; ++i) {
        for (const int channel : {colour.a, colour.r, colour.g, colour.b}) {
            pixmap.argb.push_back(static_cast<std::uint8_t>(channel));
        }
    }
    return pixmap;
}

TEST(TrayPixmap, RgbaRowsWithPaddingBecomeArgbWithout)
{
    // Two by two, with two bytes of padding after each row, as an image loader aligns them.
    const std::vector<std::uint8_t> rgba{1, 2,  3,  4,  5,  6,  7,  8,  0, 0,
                                         9, 10, 11, 12, 13, 14, 15, 16, 0, 0};
    // The 10 is the distance in bytes from one row to the next: 2 pixels * 4 bytes + 2 of padding.
    const Pixmap pixmap = pixmap_from_rgba({rgba, 2, 2, 10, true});
    EXPECT_EQ(pixmap, (Pixmap{2, 2, {4, 1, 2, 3, 8, 5, 6, 7, 12, 9, 10, 11, 16, 13, 14, 15}}));

    // Without an alpha channel a pixel takes three bytes, and its alpha is filled in as 255.
    const std::vector<std::uint8_t> rgb{1, 2, 3, 4, 5, 6};
    EXPECT_EQ(pixmap_from_rgba({rgb, 2, 1, 6, false}),
              (Pixmap{2, 1, {255, 1, 2, 3, 255, 4, 5, 6}}));

    // Three rows of 10 bytes need at least 28, even without the last padding, and there are 20.
    EXPECT_EQ(pixmap_from_rgba({rgba, 2, 3, 10, true}), Pixmap{}) << "fewer bytes than rows";
    // Three pixels need 12 bytes, more than the 10 a row has.
    EXPECT_EQ(pixmap_from_rgba({rgba, 3, 2, 10, true}), Pixmap{}) << "rows shorter than pixels";
}

TEST(TrayPixmap, AStoppedIconIsGreyAndFainter)
{
    const Pixmap blue = filled_square(4, {255, 20, 60, 230});
    const Pixmap grey = stopped_pixmap(blue);
    // This must stop the test on failure, because at() indexes the bytes unchecked.
    ASSERT_EQ(grey.argb.size(), blue.argb.size());
    const Argb pixel = at(grey, 1, 1);
    EXPECT_EQ(pixel.r, pixel.g);
    EXPECT_EQ(pixel.g, pixel.b);
    EXPECT_LT(pixel.a, 255);
    EXPECT_GT(pixel.a, 0);
    EXPECT_EQ(at(stopped_pixmap(filled_square(2, {0, 255, 0, 0})), 0, 0).a, 0)
        << "what was clear stays clear";
}

TEST(TrayPixmap, AFailingIconHasARedDotInItsLowerRightCorner)
{
    const Pixmap clear = filled_square(32, {0, 0, 0, 0});
    const Pixmap badged = failing_pixmap(clear);
    const Argb dot = at(badged, 24, 24);
    EXPECT_EQ(dot.a, 255);
    EXPECT_GT(dot.r, 200);
    EXPECT_LT(dot.g, 60);
    // Seven pixels right of the dot's sample, in the last column.
    const Argb ring = at(badged, 31, 24);
    EXPECT_GT(ring.a, 0);
    EXPECT_GT(ring.g, 200) << "a white ring around the dot";
    EXPECT_EQ(at(badged, 4, 4).a, 0) << "the rest of the icon is as it was";
    EXPECT_EQ(at(badged, 24, 4).a, 0);

    // On an opaque icon the badge must cover the blue, whose red is only 20, and leave pixels away
    // from the corner alone.
    const Pixmap blue = filled_square(32, {255, 20, 60, 230});
    EXPECT_EQ(at(failing_pixmap(blue), 4, 4).b, 230);
    EXPECT_GT(at(failing_pixmap(blue), 24, 24).r, 200);
}

} // namespace
} // namespace tavrelle
