// The control page looks as it always has, whichever path draws it: the page as it is on the
// screen is compared with a reference image. Text edges may come out a shade apart
// from one way of drawing to another; a changed colour, a moved element or changed text may not.
// Run with TAVRELLE_RECORD_LOOK=1 to write a new reference (after a change meant to be seen).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/window/harness.hpp"
#include "tests/window/screen_grab.hpp"

namespace tavrelle::testing {
namespace {

const std::filesystem::path reference_path =
    std::filesystem::path(TAVRELLE_SOURCE_DIR) / "tests/window/reference/control-page.png";

// How far the page may drift from the reference: the sum, over the pixels, of each pixel's
// largest channel difference, differences up to `faint` left out. Drawing paths round the
// corners of buttons and fields a little differently (about 50 pixels of up to 35 levels, some
// 800 in all); one changed glyph of the log weighs about 4,000, the badge's background one
// shade darker over 13,000.
constexpr int faint = 8;
constexpr long tolerated_weight = 2500;

long difference_weight(const Pixels& a, const Pixels& b)
{
    long weight = 0;
    for (std::size_t i = 0; i + 3 < a.bytes.size(); i += 4) {
        int largest = 0;
        for (std::size_t channel = 0; channel < 4; ++channel) {
            largest =
                std::max(largest, std::abs(int{a.bytes[i + channel]} - int{b.bytes[i + channel]}));
        }
        weight += largest > faint ? largest : 0;
    }
    return weight;
}

using LookTest = WindowTest;

GObjectPtr<GdkTexture> load_reference()
{
    GErrorPtr error;
    auto reference = adopt(gdk_texture_new_from_filename(reference_path.c_str(), OutError(error)));
    EXPECT_NE(reference, nullptr) << error->message;
    return reference;
}

void save_artifact(const Pixels& pixels, const char* name)
{
    const char* dir = std::getenv("TAVRELLE_ARTIFACTS");
    const auto path = std::filesystem::path(dir != nullptr ? dir : ".") / name;
    std::filesystem::create_directories(path.parent_path());
    gdk_texture_save_to_png(to_texture(pixels).get(), path.c_str());
}

TEST_F(LookTest, ThePageLooksAsInTheReference)
{
    GtkWidget* view = GTK_WIDGET(window().view());
    if (std::getenv("TAVRELLE_RECORD_LOOK") != nullptr) {
        window().spin(std::chrono::seconds(5));
        const Pixels now = grab_widget(view);
        ASSERT_TRUE(gdk_texture_save_to_png(to_texture(now).get(), reference_path.c_str()));
        GTEST_SKIP() << "recorded " << reference_path;
    }
    const auto reference = load_reference();
    ASSERT_NE(reference, nullptr);
    const Pixels expected = download(reference.get());

    // The first frames reach the screen late on a busy machine: the page is grabbed until it
    // matches, and what it showed last is judged.
    Pixels now;
    long different = 0;
    window().wait_until(
        [&] {
            window().spin(std::chrono::milliseconds(200));
            now = grab_widget(view);
            different = now.bytes.size() == expected.bytes.size()
                ? difference_weight(now, expected)
                : std::numeric_limits<long>::max();
            return different <= tolerated_weight;
        },
        std::chrono::seconds(20));
    ASSERT_EQ(now.width, expected.width);
    ASSERT_EQ(now.height, expected.height);
    if (different > tolerated_weight) {
        save_artifact(now, "look-differs.png");
    }
    EXPECT_LE(different, tolerated_weight) << "the page looks different from " << reference_path;
}

} // namespace
} // namespace tavrelle::testing
