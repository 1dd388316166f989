// The control page looks as it always has, whichever path draws it: the page as the window's own
// renderer shows it is compared with a reference image. Text edges may come out a shade apart
// from one way of drawing to another; a changed colour, a moved element or changed text may not.
// Run with TAVRELLE_RECORD_LOOK=1 to write a new reference (after a change meant to be seen).
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/window/harness.hpp"
#include "tests/window/screen_grab.hpp"

namespace tavrelle::testing {
namespace {

const std::filesystem::path reference_path =
    std::filesystem::path(TAVRELLE_SOURCE_DIR) / "tests/window/reference/control-page.png";

// A channel further apart than this is a visible difference; antialiasing noise stays below it.
constexpr int visible_step = 16;
// Text edges drawn differently may differ in a few isolated pixels; a changed glyph alone
// changes dozens.
constexpr std::size_t tolerated_pixels = 24;

// Pixels of which some channel differs by more than visible_step.
std::size_t visibly_different(const Pixels& a, const Pixels& b)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i + 3 < a.bytes.size(); i += 4) {
        for (std::size_t channel = 0; channel < 4; ++channel) {
            if (std::abs(int{a.bytes[i + channel]} - int{b.bytes[i + channel]}) > visible_step) {
                ++count;
                break;
            }
        }
    }
    return count;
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
    std::size_t different = 0;
    window().wait_until(
        [&] {
            window().spin(std::chrono::milliseconds(200));
            now = grab_widget(view);
            different = now.bytes.size() == expected.bytes.size() ? visibly_different(now, expected)
                                                                  : now.bytes.size();
            return different <= tolerated_pixels;
        },
        std::chrono::seconds(20));
    ASSERT_EQ(now.width, expected.width);
    ASSERT_EQ(now.height, expected.height);
    if (different > tolerated_pixels) {
        save_artifact(now, "look-differs.png");
    }
    EXPECT_LE(different, tolerated_pixels) << "pixels visibly different from " << reference_path;
}

} // namespace
} // namespace tavrelle::testing
