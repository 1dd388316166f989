#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace tavrelle {

// What the page document carries in place of the nonce of its inline style element.
inline constexpr std::string_view style_nonce_placeholder = "__TAVRELLE_STYLE_NONCE__";

// The policy of the page document: only our own origin by default (so no inline script runs),
// connections to our origin, to the loopback host over plain HTTP (by name and by its IPv4
// number, since a local service may print either; a policy's host grammar has no IPv6 literal,
// so [::1] cannot be named and stays refused) and to any host over HTTPS on any port: a source
// without a port admits only the scheme's default one, and clouds on 8443 are common.
inline constexpr std::string_view page_policy =
    "default-src 'self'; "
    "connect-src 'self' http://localhost:* http://127.0.0.1:* https://*:*; "
    "style-src 'self' 'unsafe-inline'";

// `policy` admitting, in its last directive (style-src), the inline style that carries `nonce`.
std::string policy_with_style_nonce(std::string_view policy, std::string_view nonce);

// A fresh nonce for one load of the page: 128 bits from the system's cryptographic random
// source, base64-encoded. Fails only if that source fails.
std::expected<std::string, std::string> make_style_nonce();

// The page document with every nonce placeholder replaced by `nonce`.
std::string substitute_style_nonce(std::string_view document, std::string_view nonce);

} // namespace tavrelle
