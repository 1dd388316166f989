/*
 * Checks which addresses the window may go to. stays_within_origin compares an address with an
 * origin, judge_page_request turns a request's kind and address into a verdict, and scheme_of
 * takes the scheme off an origin. Each table row is one case, traced by its address or label when
 * it fails.
 */
#include "app/hosting/navigation.hpp"

#include <array>
#include <optional>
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
    // An origin has to be followed by the end of the address or by /, ? or #. The rows with
    // application, app.example, app@elsewhere and app:80 all begin with the text of the origin, so
    // a plain prefix comparison would let them through; port 14200 against 1420 is the same trap.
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

TEST(Navigation, TheWindowGoesOnlyWhereThePageLives)
{
    constexpr std::string_view origin = "tavrelle://app";
    struct Case {
        // Only names the case in a failure's trace; it takes no part in the verdict.
        std::string_view what;
        PageRequest request;
        std::optional<std::string_view> uri;
        PageVerdict verdict;
    };
    // The address decides only for a Navigation, where having none counts as being outside the
    // page. A NewWindow is ignored even for an address that a Navigation may go to, and a Response
    // is allowed with a foreign address or none.
    const std::array<Case, 9> cases{{
        {"a link within the page", PageRequest::Navigation, "tavrelle://app/index.html",
         PageVerdict::Allow},
        {"a reload of the origin", PageRequest::Navigation, "tavrelle://app", PageVerdict::Allow},
        {"a dropped file", PageRequest::Navigation, "file:///home/user/dropped.txt",
         PageVerdict::Ignore},
        {"a look-alike host", PageRequest::Navigation, "tavrelle://application/",
         PageVerdict::Ignore},
        {"a navigation without an address", PageRequest::Navigation, std::nullopt,
         PageVerdict::Ignore},
        {"a new window, even of the page", PageRequest::NewWindow, "tavrelle://app/index.html",
         PageVerdict::Ignore},
        {"a new window elsewhere", PageRequest::NewWindow, "https://example.com/",
         PageVerdict::Ignore},
        // A response follows a navigation that was judged already; it is not judged again.
        {"a response", PageRequest::Response, std::nullopt, PageVerdict::Allow},
        {"a response from elsewhere", PageRequest::Response, "https://example.com/",
         PageVerdict::Allow},
    }};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(judge_page_request(row.request, row.uri, origin), row.verdict);
    }
}

TEST(Navigation, SchemeOfAnOrigin)
{
    EXPECT_EQ(scheme_of("tavrelle://app"), "tavrelle");
    EXPECT_EQ(scheme_of("http://localhost:1420"), "http");
    // Without a scheme the answer is empty, not the whole text.
    EXPECT_EQ(scheme_of("no-scheme"), "");
}

} // namespace
} // namespace tavrelle
