/*
 * Pins how command arguments are read out of a JSON payload: a number or text under a key, or the
 * payload itself as text. A value of the wrong type, a missing key or a payload of another shape
 * is not an error but yields the fallback number or an empty string. Values are taken without
 * conversion or trimming.
 */
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/calls/arguments.hpp"

namespace tavrelle {
namespace {

using nlohmann::json;

// None of the payloads holds a 7, so this result can only mean that the value was turned down.
constexpr std::uint64_t fallback = 7;

TEST(Arguments, KeyedNumberAcceptsOnlyPlainNonNegativeIntegers)
{
    struct Case {
        std::string_view payload;
        std::uint64_t value;
    };
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    // The form decides, not the value: 900.0, 1e2 and -0 equal whole numbers and are still turned
    // down. The limit is 2^64 - 1; one more no longer fits and falls back instead of wrapping to
    // 0.
    constexpr Case cases[] = {
        {R"({"n":60})", 60},
        {R"({"n":0})", 0},
        {R"({"n":18446744073709551615})", max},
        {R"({"n":18446744073709551616})", fallback},
        {R"({"n":900.0})", fallback},
        {R"({"n":1e2})", fallback},
        {R"({"n":1E2})", fallback},
        {R"({"n":-1})", fallback},
        {R"({"n":-0})", fallback},
        {R"({"n":0.5})", fallback},
        {R"({"n":"60"})", fallback},
        {R"({"n":null})", fallback},
        {R"({"n":true})", fallback},
        {R"({"n":[60]})", fallback},
        {R"({"n":{"n":60}})", fallback},
        {R"({"N":60})", fallback},
        {R"({})", fallback},
        {R"(60)", fallback},
        {R"([60])", fallback},
        {R"("n")", fallback},
        {R"(null)", fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        EXPECT_EQ(keyed_number(json::parse(c.payload), "n", fallback), c.value);
    }
}

TEST(Arguments, KeyedTextTakesOnlyStringsExactlyAsSent)
{
    struct Case {
        std::string_view payload;
        std::string_view text;
    };
    // The embedded NUL does not end the text: 3 bytes, the NUL and 3 more bytes make the 7 given
    // as its length.
    constexpr Case cases[] = {
        {R"({"platform":"douyin"})", "douyin"},
        {R"({"platform":"  douyin \n"})", "  douyin \n"},
        {R"({"platform":""})", ""},
        {R"({"platform":"中\u0000文"})", std::string_view("中\0文", 7)},
        {R"({"platform":1})", ""},
        {R"({"platform":null})", ""},
        {R"({"platform":["douyin"]})", ""},
        {R"({"platform":{"platform":"douyin"}})", ""},
        {R"({"Platform":"douyin"})", ""},
        {R"({})", ""},
        {R"("douyin")", ""},
        {R"(["douyin"])", ""},
        {R"(null)", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        json args = json::parse(c.payload);
        EXPECT_EQ(take_keyed_text(args, "platform"), c.text);
    }
}

TEST(Arguments, KeyedTextsOfOneObjectAreIndependent)
{
    json args = json::parse(R"({"platform":"douyin","recipeJson":"{\"a\":1}"})");
    EXPECT_EQ(take_keyed_text(args, "platform"), "douyin");
    // Still intact after the first read. The value stays text, with its inner quotes unescaped but
    // its JSON not parsed.
    EXPECT_EQ(take_keyed_text(args, "recipeJson"), R"({"a":1})");
}

TEST(Arguments, PayloadTextIsTheBareStringOnly)
{
    struct Case {
        std::string_view payload;
        std::string_view text;
    };
    constexpr Case cases[] = {
        {R"("/videos/clip.mp4")", "/videos/clip.mp4"},
        {R"("  Shop A  ")", "  Shop A  "},
        {R"("")", ""},
        {R"({"path":"/videos/clip.mp4"})", ""},
        {R"({"accountKey":"Shop"})", ""},
        {R"(["Shop"])", ""},
        {R"(1)", ""},
        {R"(true)", ""},
        {R"(null)", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        json args = json::parse(c.payload);
        EXPECT_EQ(take_payload_text(args), c.text);
    }
}

TEST(Arguments, RawBodyReadsAsNull)
{
    // These three bytes spell the valid JSON string "x", so null shows that a raw body is not
    // parsed.
    EXPECT_TRUE(
        argument_value(RawBody{{std::byte{'"'}, std::byte{'x'}, std::byte{'"'}}}).is_null());
    EXPECT_EQ(argument_value(json::parse(R"({"a":[1]})")), json::parse(R"({"a":[1]})"));
}

} // namespace
} // namespace tavrelle
