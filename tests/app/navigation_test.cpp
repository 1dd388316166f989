/*
 * Checks which addresses count as inside an origin and how a scheme is taken from one. An address
 * passes when the origin is followed by its end or by a slash, question mark or hash.
 */
#include "app/navigation.hpp"

#include <array>
#include <string_view>

#include <gtest/gtest.h>

namespace tavrelle {
namespace {

TEST(Navigation, StaysOnlyWithinTheExactOrigin)
{
    struct Case {
        std::string_view uri;
        std::string_view origin;
        bool allowed;
    };
    constexpr std::array<Case, 14> cases{{
        {"tavrelle://app/index.html", "tavrelle://app", true},
        {"tavrelle://app/", "tavrelle://app", true},
        {"tavrelle://app", "tavrelle://app", true},
        {"tavrelle://app?x=1", "tavrelle://app", true},
        {"tavrelle://app#top", "tavrelle://app", true},
        {"tavrelle://application/index.html", "tavrelle://app", false},
        {"tavrelle://app.example/index.html", "tavrelle://app", false},
        {"tavrelle://app@elsewhere/index.html", "tavrelle://app", false},
        {"tavrelle://app:80/index.html", "tavrelle://app", false},
        {"file:///home/user/dropped.txt", "tavrelle://app", false},
        {"https://example.com/", "tavrelle://app", false},
        {"about:blank", "tavrelle://app", false},
        {"http://localhost:1420/", "http://localhost:1420", true},
        {"http://localhost:14200/", "http://localhost:1420", false},
    }};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.uri);
        EXPECT_EQ(stays_within_origin(row.uri, row.origin), row.allowed);
    }
}

TEST(Navigation, SchemeOfAnOrigin)
{
    EXPECT_EQ(scheme_of("tavrelle://app"), "tavrelle");
    EXPECT_EQ(scheme_of("http://localhost:1420"), "http");
    // Without "://" the answer is empty, not the whole text.
    EXPECT_EQ(scheme_of("no-scheme"), "");
}

} // namespace
} // namespace tavrelle
