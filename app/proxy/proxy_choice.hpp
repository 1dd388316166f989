#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrelle {

// The page sends its token in clear to a cloud on this machine, so a request to the loopback
// host must never pass through a proxy, which would read it; requests to other hosts go over
// HTTPS and follow the system's proxy.

// The loopback host as `no_proxy` lists it: by name, the IPv4 loopback network, and the IPv6
// address both bare (curl and most tools) and in brackets (libproxy, which GLib asks).
inline constexpr std::array<std::string_view, 4> loopback_no_proxy_entries{
    "localhost", "127.0.0.0/8", "::1", "[::1]"};

// What `no_proxy` and `NO_PROXY` become so that the loopback host is left out of the
// environment's proxy: each variable that is set keeps its entries and gains the loopback ones
// it lacks; when neither is set, `no_proxy` is set to those alone. Nothing is a variable to
// leave as it is. A list holding "*" already leaves every host out.
struct NoProxyVariables {
    std::optional<std::string> lower; // no_proxy
    std::optional<std::string> upper; // NO_PROXY
};
NoProxyVariables no_proxy_with_loopback(std::optional<std::string_view> lower,
                                        std::optional<std::string_view> upper);

// An address the system's proxy resolver is asked about, and the scheme it stands for.
struct ProxyProbe {
    std::string_view scheme;
    std::string_view url;
};

// The loopback host under every name the page may reach it by, over both schemes it uses.
inline constexpr std::array<ProxyProbe, 6> loopback_probes{{
    {"http", "http://localhost/"},
    {"http", "http://127.0.0.1/"},
    {"http", "http://[::1]/"},
    {"https", "https://localhost/"},
    {"https", "https://127.0.0.1/"},
    {"https", "https://[::1]/"},
}};

// What the resolver answered for one probe: the proxies to try in order ("direct://" for none),
// or nothing when the lookup failed or never ended.
struct ProxyAnswer {
    ProxyProbe probe;
    std::optional<std::vector<std::string>> proxies;
};

// The hosts a resolver of our own sends direct, in GLib's ignore-host syntax.
inline constexpr std::array<std::string_view, 3> loopback_ignore_hosts{"localhost", "127.0.0.0/8",
                                                                       "::1"};

// How the page's network session finds its proxy.
struct ProxyChoice {
    // The system's own resolver, with everything it knows (per-address scripts, the user's
    // exceptions, later changes): it already sends every loopback probe direct.
    bool follow_system = true;
    // Otherwise a fixed resolver: for each scheme the proxy the system named for it, none for a
    // scheme it named none for, and loopback_ignore_hosts always direct.
    std::vector<std::pair<std::string, std::string>> scheme_proxies;
};

// Decides from the answers to loopback_probes. The system is followed only when every probe
// was answered direct; otherwise the system's proxies stand in for it, per scheme, as the first
// proxy it named for a loopback probe of that scheme, which for a fixed proxy setting is the one
// it takes for every other host.
ProxyChoice choose_proxy(std::span<const ProxyAnswer> answers);

} // namespace tavrelle
