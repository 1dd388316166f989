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

#include "app/shell/glib_callback.hpp"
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

class LookTest : public WindowTest {
protected:
    // Counts the frames the window paints, each one on the X server by the time it is counted.
    struct PaintedFrames {
        explicit PaintedFrames(GtkWidget* widget)
            : clock(gtk_widget_get_frame_clock(widget))
            , handler(connect_signal(clock, "after-paint", [this](GdkFrameClock*) { ++count; }))
        {
        }
        PaintedFrames(const PaintedFrames&) = delete;
        PaintedFrames& operator=(const PaintedFrames&) = delete;
        ~PaintedFrames() { g_signal_handler_disconnect(clock, handler); }

        GdkFrameClock* clock;
        gulong handler;
        unsigned count = 0;
    };
};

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
    PaintedFrames frames(view);
    if (std::getenv("TAVRELLE_RECORD_LOOK") != nullptr) {
        // Nothing tells when the page has finished drawing. The nearest: its fonts are in and it
        // has drawn two frames since, and then the window paints one more frame of its own.
        ASSERT_TRUE(window().eval("await document.fonts.ready;"
                                  "for (let i = 0; i < 2; ++i) {"
                                  "  await new Promise((done) => requestAnimationFrame(done));"
                                  "}"));
        const unsigned before = frames.count;
        gtk_widget_queue_draw(view);
        ASSERT_TRUE(
            window().wait_until([&] { return frames.count > before; }, std::chrono::seconds(20)));
        const Pixels now = grab_widget(view);
        ASSERT_TRUE(gdk_texture_save_to_png(to_texture(now).get(), reference_path.c_str()));
        GTEST_SKIP() << "recorded " << reference_path;
    }
    const auto reference = load_reference();
    ASSERT_NE(reference, nullptr);
    const Pixels expected = download(reference.get());

    // The first frames reach the screen late on a busy machine: the page is grabbed now and
    // after each frame the window paints until it matches, and what it showed last is judged.
    Pixels now;
    long different = 0;
    unsigned grabbed_after = frames.count - 1;
    window().wait_until(
        [&] {
            if (frames.count == grabbed_after) {
                return false;
            }
            grabbed_after = frames.count;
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
