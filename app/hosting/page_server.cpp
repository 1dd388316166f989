/*
 * Joins the stored files to the nonce and policy helpers: look up, inflate, then fill in the nonce
 * for the page document alone.
 */
#include "app/hosting/page_server.hpp"

#include "app/hosting/csp.hpp"

namespace tavrelle {

std::expected<PageResponse, std::string> serve_page(std::span<const PageResource> resources,
                                                    std::string_view policy, std::string_view path,
                                                    std::string_view nonce)
{
    const PageResource* resource = find_page_resource(resources, path);
    if (resource == nullptr) {
        return std::unexpected("the application holds no page document");
    }
    auto body = inflate_resource(*resource);
    if (!body) {
        return std::unexpected(body.error());
    }
    // Tests the path of the file found, not the one requested, so an unknown path answered with
    // the document gets its nonce and policy too.
    if (resource->path != page_document_path) {
        return PageResponse{content_type(*resource), std::move(*body), std::nullopt};
    }
    return PageResponse{content_type(*resource), substitute_style_nonce(*body, nonce),
                        policy_with_style_nonce(policy, nonce)};
}

std::expected<PageResponse, std::string> serve_page(std::span<const PageResource> resources,
                                                    std::string_view policy, std::string_view path)
{
    // Drawn before the lookup, so when no nonce can be made, requests for other files fail as
    // well.
    auto nonce = make_style_nonce();
    if (!nonce) {
        return std::unexpected(nonce.error());
    }
    return serve_page(resources, policy, path, *nonce);
}

} // namespace tavrelle
