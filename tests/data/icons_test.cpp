// The icon files the bundle lists are what their names promise; the 32 x 32 one is the window
// icon compiled into the executable, 8-bit RGBA (4,096 bytes of pixel data).
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "app/startup/config.hpp"
#include "tests/support/test_files.hpp"

namespace tavrelle {
namespace {

const std::filesystem::path source_dir = TAVRELLE_SOURCE_DIR;

std::uint32_t big_endian_u32(std::string_view bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value = value << 8U | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

TEST(Icons, PngFilesHaveTheirSizesInRgba)
{
    struct Case {
        std::string_view file;
        std::uint32_t side;
    };
    constexpr std::array<Case, 6> cases{{
        {"icons/32x32.png", 32},
        {"icons/48x48.png", 48},
        {"icons/64x64.png", 64},
        {"icons/128x128.png", 128},
        {"icons/128x128@2x.png", 256},
        {"icons/icon.png", 512},
    }};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.file);
        const std::string png = testing::read_file(source_dir / row.file);
        ASSERT_GE(png.size(), 33U);
        EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
        EXPECT_EQ(png.substr(12, 4), "IHDR");
        EXPECT_EQ(big_endian_u32(png, 16), row.side);
        EXPECT_EQ(big_endian_u32(png, 20), row.side);
        EXPECT_EQ(png[24], 8) << "bits per channel";
        EXPECT_EQ(png[25], 6) << "colour type: RGBA";
    }
}

// The scalable icon is the drawing every size is rendered from: one SVG element on the same
// 1024-unit square, whole.
TEST(Icons, ScalableIconIsTheWholeDrawing)
{
    const std::string svg = testing::read_file(source_dir / "icons/icon.svg");
    EXPECT_TRUE(svg.starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\"")) << svg.substr(0, 80);
    EXPECT_NE(svg.find(R"(viewBox="0 0 1024 1024")"), std::string::npos);
    EXPECT_TRUE(svg.ends_with("</svg>\n"));
    EXPECT_EQ(svg.find("<svg", 1), std::string::npos);
}

TEST(Icons, IcnsFileIsWhole)
{
    const std::string icns = testing::read_file(source_dir / "icons/icon.icns");
    ASSERT_GE(icns.size(), 8U);
    EXPECT_EQ(icns.substr(0, 4), "icns");
    EXPECT_EQ(big_endian_u32(icns, 4), icns.size());
}

TEST(Icons, EveryListedIconExists)
{
    const AppConfig config = build_app_config(PageSource::Embedded).value();
    for (const std::string_view icon : config.bundle_icons) {
        SCOPED_TRACE(icon);
        EXPECT_TRUE(std::filesystem::is_regular_file(source_dir / icon));
    }
}

} // namespace
} // namespace tavrelle
