#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/hosting/resources.hpp"

namespace tavrelle {

// The answer to one request for a page file under the application's own origin.
struct PageResponse {
    std::string content_type; // full header value, with charset
    std::string body;
    // Set for the page document only: the value of its Content-Security-Policy header.
    std::optional<std::string> content_security_policy;
};

// Answers a request path from the stored files (an unknown path gets the page document). The
// document gets `nonce` in place of its style-nonce placeholder, and `policy` admitting that
// nonce as its Content-Security-Policy header.
std::expected<PageResponse, std::string> serve_page(std::span<const PageResource> resources,
                                                    std::string_view policy, std::string_view path,
                                                    std::string_view nonce);

// As above, with a fresh nonce for this load.
std::expected<PageResponse, std::string> serve_page(std::span<const PageResource> resources,
                                                    std::string_view policy, std::string_view path);

} // namespace tavrelle
