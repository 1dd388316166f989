/*
 * Prepares the nonce that ties the page's inline style to its policy: one value has to reach both
 * the document and the header.
 */
#include "app/hosting/csp.hpp"

#include <array>
#include <cstddef>

#include "base/base64.hpp"
#include "base/os_error.hpp"
#include "base/random.hpp"

namespace tavrelle {

// The source is simply added at the end, so it joins whichever directive comes last. Browsers that
// know nonces then disregard 'unsafe-inline' in that directive.
std::string policy_with_style_nonce(std::string_view policy, std::string_view nonce)
{
    std::string out(policy);
    out.append(" 'nonce-").append(nonce).append("'");
    return out;
}

std::expected<std::string, std::string> make_style_nonce()
{
    std::array<std::byte, 16> bytes{};
    if (auto filled = fill_random(bytes); !filled) {
        return std::unexpected("cannot draw a style nonce: " + os_error_text(filled.error()));
    }
    return base64_encode(bytes, Base64Alphabet::Standard);
}

std::string substitute_style_nonce(std::string_view document, std::string_view nonce)
{
    std::string out;
    out.reserve(document.size());
    std::size_t from = 0;
    // The search goes on in the original document, past the placeholder just replaced, so inserted
    // text is never scanned again.
    for (std::size_t at = document.find(style_nonce_placeholder); at != std::string_view::npos;
         at = document.find(style_nonce_placeholder, from)) {
        out.append(document.substr(from, at - from)).append(nonce);
        from = at + style_nonce_placeholder.size();
    }
    out.append(document.substr(from));
    return out;
}

} // namespace tavrelle
