// Which proxy the page's requests take: never one for the loopback host, the system's for the
// rest.
#include "app/proxy/proxy_choice.hpp"

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace tavrelle {
namespace {

using Names = std::optional<std::string>;

TEST(NoProxyWithLoopback, AddsWhatEachSetVariableLacksAndKeepsTheRest)
{
    // Also the whole value expected for the lower variable when neither is set, or when it is set
    // but empty.
    const std::string all = "localhost,127.0.0.0/8,::1,[::1]";
    struct Case {
        const char* what;
        std::optional<std::string_view> lower;
        std::optional<std::string_view> upper;
        Names lower_after;
        Names upper_after;
    };
    // A star as an entry of its own stops any addition, even in second place as in "intranet, *".
    // The blank entry after a trailing comma is dropped, so "a.example, " grows without a doubled
    // comma.
    const Case cases[] = {
        {"neither set", std::nullopt, std::nullopt, all, std::nullopt},
        {"lower set", "corp.example", std::nullopt, "corp.example," + all, std::nullopt},
        {"upper set alone keeps the lower unset", std::nullopt, "corp.example", std::nullopt,
         "corp.example," + all},
        {"both set", ".a.example", "b.example", ".a.example," + all, "b.example," + all},
        {"set but empty", "", std::nullopt, all, std::nullopt},
        {"some there already, spaced", "localhost, ::1", std::nullopt,
         "localhost, ::1,127.0.0.0/8,[::1]", std::nullopt},
        {"trailing comma and blanks", "a.example, ", std::nullopt, "a.example," + all,
         std::nullopt},
        {"everything there", all, std::nullopt, all, std::nullopt},
        {"a star leaves every host out already", "*", "intranet, *", "*", "intranet, *"},
        {"a star inside a name is no star", "*.example", std::nullopt, "*.example," + all,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const NoProxyVariables after = no_proxy_with_loopback(c.lower, c.upper);
        // An unset variable is nullopt, which differs from an empty string, so creating a variable
        // that should stay unset fails here.
        EXPECT_EQ(after.lower, c.lower_after);
        EXPECT_EQ(after.upper, c.upper_after);
    }
}

using Proxies = std::optional<std::vector<std::string>>;
using SchemeProxies = std::vector<std::pair<std::string, std::string>>;

// The answers to loopback_probes, in their order: three for http, then three for https.
std::vector<ProxyAnswer> answers(const std::vector<Proxies>& proxies)
{
    std::vector<ProxyAnswer> out;
    for (std::size_t i = 0; i < loopback_probes.size(); ++i) {
        // at() throws when a row gives fewer answers than there are probes, while extra ones would
        // go unnoticed. Each row below therefore lists six.
        out.push_back({loopback_probes[i], proxies.at(i)});
    }
    return out;
}

TEST(ChooseProxy, FollowsTheSystemOnlyWhenItSendsEveryLoopbackProbeDirect)
{
    const Proxies direct = std::vector<std::string>{"direct://"};
    const Proxies http_proxy = std::vector<std::string>{"http://proxy.example:3128"};
    const Proxies https_proxy = std::vector<std::string>{"http://secure.example:3129"};
    const Proxies socks = std::vector<std::string>{"socks5://127.0.0.1:1080", "direct://"};
    // A failed lookup and an empty list are different inputs with the same outcome: neither counts
    // as direct, and neither gives a proxy to use.
    const Proxies failed = std::nullopt;
    const Proxies empty = std::vector<std::string>{};
    struct Case {
        const char* what;
        std::vector<Proxies> proxies;
        bool follow_system;
        SchemeProxies scheme_proxies;
    };
    // In the IPv6 row the proxy stands only in the third answer of each scheme, so looking at a
    // scheme's first probe alone would miss it.
    const Case cases[] = {
        {"every probe direct", {direct, direct, direct, direct, direct, direct}, true, {}},
        {"direct first, a proxy after it",
         {std::vector<std::string>{"direct://", "http://proxy.example:3128"}, direct, direct,
          direct, direct, direct},
         true,
         {}},
        {"one proxy for every host",
         {http_proxy, http_proxy, http_proxy, https_proxy, https_proxy, https_proxy},
         false,
         {{"http", "http://proxy.example:3128"}, {"https", "http://secure.example:3129"}}},
        {"only the IPv6 address proxied",
         {direct, direct, http_proxy, direct, direct, https_proxy},
         false,
         {{"http", "http://proxy.example:3128"}, {"https", "http://secure.example:3129"}}},
        {"plain HTTP proxied, HTTPS direct",
         {http_proxy, http_proxy, http_proxy, direct, direct, direct},
         false,
         {{"http", "http://proxy.example:3128"}}},
        {"a SOCKS proxy tried first",
         {direct, direct, direct, socks, socks, socks},
         false,
         {{"https", "socks5://127.0.0.1:1080"}}},
        {"one lookup failed", {direct, direct, direct, direct, failed, direct}, false, {}},
        {"an empty answer is no answer",
         {direct, empty, direct, direct, direct, direct},
         false,
         {}},
        {"every lookup failed", {failed, failed, failed, failed, failed, failed}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProxyChoice choice = choose_proxy(answers(c.proxies));
        EXPECT_EQ(choice.follow_system, c.follow_system);
        EXPECT_EQ(choice.scheme_proxies, c.scheme_proxies);
    }
    // Tested apart from the table because answers() cannot build an empty list. A check that all
    // answers are direct would hold for no answers at all.
    EXPECT_FALSE(choose_proxy({}).follow_system) << "no answer is no sign of a direct path";
}

// The system is asked about the loopback host under each name the page's policy admits plain
// HTTP to, and the IPv6 one, over each scheme; a probe stands for the scheme it is sent over.
TEST(ChooseProxy, AsksAboutEveryLoopbackNameOverEachScheme)
{
    // Sets ignore order and repeats, so this test does not guard the order of the probes, on which
    // the rows of the test above depend.
    std::set<std::pair<std::string, std::string>> probed;
    for (const ProxyProbe& probe : loopback_probes) {
        const std::string prefix = std::string(probe.scheme) + "://";
        // Has to stop the test here, since the next line cuts the prefix off by length without
        // looking at it.
        ASSERT_TRUE(probe.url.starts_with(prefix)) << probe.url;
        probed.emplace(probe.scheme, probe.url.substr(prefix.size()));
    }
    std::set<std::pair<std::string, std::string>> wanted;
    for (const char* scheme : {"http", "https"}) {
        for (const char* host : {"localhost/", "127.0.0.1/", "[::1]/"}) {
            wanted.emplace(scheme, host);
        }
    }
    EXPECT_EQ(probed, wanted);
}

} // namespace
} // namespace tavrelle
