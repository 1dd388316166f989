// The page's content security policy as WebKit enforces it on the application's own scheme:
// where the page may connect, that no inline script runs, and that only the inline style
// carrying this load's nonce applies.
#include <array>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "tests/window/harness.hpp"
#include "tests/window/loopback_server.hpp"

namespace tavrelle::testing {
namespace {

using PolicyTest = WindowTest;

// Defines watchViolations(keep) in a page script: it collects the policy violations that `keep`
// accepts, and returns a function that resolves to them once all have arrived. Violations reach
// the page as events in the order the policy found them, so a fetch that the policy refuses,
// sent after the probe, marks the end: when its violation arrives, the probe's have arrived.
constexpr std::string_view watch_violations = R"(
    const watchViolations = (keep) => {
      const kept = [];
      let marker = null;
      let reached;
      const complete = new Promise((resolve) => { reached = resolve; });
      const listener = (event) => {
        if (marker !== null && event.blockedURI === marker) {
          document.removeEventListener('securitypolicyviolation', listener);
          reached(kept);
        } else if (keep(event)) {
          kept.push(event);
        }
      };
      document.addEventListener('securitypolicyviolation', listener);
      return () => {
        marker = 'http://violation-marker.invalid/' + Math.random().toString(36).slice(2);
        fetch(marker).catch(() => {});
        const late = new Promise((_, reject) => setTimeout(
            () => reject(new Error('no violation came for the marker ' + marker)), 5000));
        return Promise.race([complete, late]);
      };
    };
)";

// Fetches `url` and reports whether the fetch succeeded and which policy violations it caused;
// a violation is what tells "refused by the policy" apart from "refused by the network".
std::string fetch_script(const std::string& url)
{
    return std::string(watch_violations) + R"(
        // Only connection violations: the page may report others of its own meanwhile.
        const violations = watchViolations((event) => event.effectiveDirective === 'connect-src');
        let outcome;
        try {
          outcome = 'answered ' + await (await fetch()" +
        nlohmann::json(url).dump() + R"()).text();
        } catch (error) {
          outcome = 'failed';
        }
        const seen = (await violations()).map((event) => [event.blockedURI, event.effectiveDirective]);
        return { outcome, violations: seen };)";
}

TEST_F(PolicyTest, ConnectionsOnlyToOurOriginLoopbackHttpAndAnyHttps)
{
    const LoopbackServer server;
    const std::string port = std::to_string(server.port());
    const std::string closed = std::to_string(closed_loopback_port());
    struct Case {
        std::string url;
        std::string outcome;
        bool violation;
    };
    const std::array<Case, 12> cases{{
        {"http://localhost:" + port + "/probe", "answered ok", false},
        // The loopback host by its IPv4 number, as local services often print it.
        {"http://127.0.0.1:" + port + "/probe", "answered ok", false},
        {"tavrelle://app/index.html", "", false}, // our own origin: answered with the page
        // Allowed by the policy; the connection itself is refused, and no violation occurs.
        {"https://localhost:" + closed + "/", "failed", false},
        {"http://localhost:" + closed + "/", "failed", false},
        // HTTPS to any host on any port: the host does not exist, yet the policy let it go.
        {"https://cloud.invalid:8443/", "failed", false},
        {"https://cloud.invalid/", "failed", false},
        // Refused by the policy before any connection is tried, even where something listens.
        {"http://example.com/", "failed", true},
        {"http://cloud.invalid:8443/", "failed", true},
        {"http://127.0.0.2:" + port + "/probe", "failed", true},
        // A policy cannot name an IPv6 literal: the loopback host by that number stays refused.
        {"http://[::1]:" + closed + "/", "failed", true},
        {"http://localhost.example.com:" + port + "/probe", "failed", true},
    }};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.url);
        const auto result = window().eval_json(fetch_script(row.url));
        ASSERT_TRUE(result.has_value()) << result.error();
        if (!row.outcome.empty()) {
            EXPECT_EQ(result->at("outcome"), row.outcome);
        } else {
            EXPECT_TRUE(result->at("outcome").get<std::string>().starts_with("answered <!doctype"))
                << result->at("outcome");
        }
        if (row.violation) {
            EXPECT_EQ(result->at("violations"),
                      nlohmann::json::array({nlohmann::json::array({row.url, "connect-src"})}));
        } else {
            EXPECT_EQ(result->at("violations"), nlohmann::json::array());
        }
    }
    // Only the two allowed loopback fetches reached the server, and they came from our origin.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2U);
    for (const auto& request : requests) {
        EXPECT_TRUE(request.starts_with("GET /probe HTTP/1.1\r\n")) << request;
        EXPECT_NE(request.find("\r\nOrigin: tavrelle://app"), std::string::npos) << request;
    }
}

TEST_F(PolicyTest, NoInlineScriptOrEvalRuns)
{
    const auto result = window().eval_json(std::string(watch_violations) + R"(
        const violations = watchViolations(
            (event) => event.effectiveDirective.startsWith('script-src'));
        const script = document.createElement('script');
        script.textContent = 'window.inlineScriptRan = true;';
        document.head.append(script);
        const button = document.createElement('button');
        button.setAttribute('onclick', 'window.inlineHandlerRan = true;');
        document.body.append(button);
        button.click();
        button.remove();
        let evaluated;
        try { evaluated = eval('1 + 1'); } catch (error) { evaluated = error.name; }
        const directives = (await violations()).map((event) => event.effectiveDirective);
        return [window.inlineScriptRan ?? false, window.inlineHandlerRan ?? false, evaluated,
                directives.sort()];)");
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(*result,
              nlohmann::json::parse(
                  R"([false, false, "EvalError",
                               ["script-src", "script-src-attr", "script-src-elem"]])"));
}

TEST_F(PolicyTest, OnlyTheStyleCarryingThisLoadsNonceApplies)
{
    ASSERT_TRUE(window().reload().has_value());
    const auto result = window().eval_json(std::string(watch_violations) + R"(
        const violations = watchViolations(
            (event) => event.effectiveDirective === 'style-src-elem');
        const page = getComputedStyle(document.body).backgroundColor;
        const foreign = document.createElement('style');
        foreign.textContent = 'body { background-color: rgb(1, 2, 3) !important; }';
        document.head.append(foreign);
        const stamped = document.createElement('style');
        stamped.setAttribute('nonce', document.querySelector('style[nonce]').nonce);
        stamped.textContent = 'body { --stamped-style: applied; }';
        document.head.append(stamped);
        const directives = (await violations()).map((event) => event.effectiveDirective);
        // Computed styles are live: read them before the probes go.
        const style = getComputedStyle(document.body);
        const seen = [page, style.backgroundColor, style.getPropertyValue('--stamped-style').trim(),
                      directives];
        foreign.remove();
        stamped.remove();
        return seen;)");
    ASSERT_TRUE(result.has_value()) << result.error();
    // The page's own inline style (dark background) applies; a style without the nonce does
    // not, one with it does.
    EXPECT_EQ(*result, nlohmann::json::parse(R"json(["rgb(11, 16, 32)", "rgb(11, 16, 32)",
                                                     "applied", ["style-src-elem"]])json"));
}

TEST_F(PolicyTest, EveryLoadGetsAFreshNonce)
{
    constexpr std::string_view read_nonce = R"(
        const style = document.querySelector('style[nonce]');
        return [style.nonce, style.getAttribute('nonce')];)";
    std::array<std::string, 3> nonces;
    for (auto& nonce : nonces) {
        ASSERT_TRUE(window().reload().has_value());
        const auto read = window().eval_json(read_nonce);
        ASSERT_TRUE(read.has_value()) << read.error();
        nonce = read->at(0).get<std::string>();
        SCOPED_TRACE(nonce);
        EXPECT_EQ(nonce.size(), 24U);
        EXPECT_EQ(nonce.find("TAVRELLE"), std::string::npos);
        // WebKit hides the attribute from the page once the nonce has been taken.
        EXPECT_EQ(read->at(1), "");
    }
    EXPECT_NE(nonces[0], nonces[1]);
    EXPECT_NE(nonces[1], nonces[2]);
    EXPECT_NE(nonces[0], nonces[2]);
}

} // namespace
} // namespace tavrelle::testing
