#include "base/base64.hpp"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace tavrelle {
namespace {

std::vector<std::byte> bytes_of(std::string_view text)
{
    std::vector<std::byte> out;
    for (const char c : text) {
        out.push_back(static_cast<std::byte>(c));
    }
    return out;
}

struct Vector {
    std::string_view plain;
    std::string_view standard;
    std::string_view url_safe;
};

// RFC 4648 section 10, plus bytes whose encodings differ between the two alphabets.
constexpr std::array<Vector, 9> vectors{{
    {"", "", ""},
    {"f", "Zg==", "Zg"},
    {"fo", "Zm8=", "Zm8"},
    {"foo", "Zm9v", "Zm9v"},
    {"foob", "Zm9vYg==", "Zm9vYg"},
    {"fooba", "Zm9vYmE=", "Zm9vYmE"},
    {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
    {"\xfb\xff\xbf", "+/+/", "-_-_"},
    {std::string_view("\x00\x10\x83\xff", 4), "ABCD/w==", "ABCD_w"},
}};

TEST(Base64, EncodesBothAlphabets)
{
    for (const auto& row : vectors) {
        SCOPED_TRACE(row.standard);
        const auto bytes = bytes_of(row.plain);
        EXPECT_EQ(base64_encode(bytes, Base64Alphabet::Standard), row.standard);
        EXPECT_EQ(base64_encode(bytes, Base64Alphabet::UrlSafe), row.url_safe);
    }
}

TEST(Base64, DecodesStandardText)
{
    for (const auto& row : vectors) {
        SCOPED_TRACE(row.standard);
        const auto decoded = base64_decode(row.standard);
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        EXPECT_EQ(*decoded, bytes_of(row.plain));
    }
}

TEST(Base64, EveryByteValueSurvivesTheRoundTrip)
{
    std::vector<std::byte> all;
    for (int value = 0; value < 256; ++value) {
        all.push_back(static_cast<std::byte>(value));
    }
    const auto decoded = base64_decode(base64_encode(all, Base64Alphabet::Standard));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, all);
}

TEST(Base64, RefusesTextItsEncoderNeverWrites)
{
    struct Case {
        std::string_view text;
        std::string_view error;
    };
    constexpr std::array<Case, 7> cases{{
        {"Zg=", "base64 text length is not a multiple of four"},
        {"Zm9vY", "base64 text length is not a multiple of four"},
        {"Zm9v YmFy", "base64 text length is not a multiple of four"},
        {"Zm-_", "base64 text holds a character outside its alphabet"},
        {"Z===", "base64 text holds a character outside its alphabet"},
        {"Zg==Zm8=", "base64 text holds a character outside its alphabet"},
        {"Zm8=\n\n\n\n", "base64 text holds a character outside its alphabet"},
    }};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        const auto decoded = base64_decode(row.text);
        ASSERT_FALSE(decoded.has_value());
        EXPECT_EQ(decoded.error(), row.error);
    }
}

} // namespace
} // namespace tavrelle
