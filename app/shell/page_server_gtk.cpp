/*
 * Answers WebKit's requests for the page's scheme from the resources in the configuration. Each
 * request goes to answer_request, which turns an exception into a failed request, and from there
 * to answer_page, which asks serve_page for the content and hands it to WebKit as a stream with
 * headers. All of this starts with register_page_scheme, which ties the handler to one web
 * context.
 */
#include "app/shell/page_server_gtk.hpp"

#include <memory>
#include <string>

#include <glib/gi18n.h>

#include "app/hosting/navigation.hpp"
#include "app/hosting/page_server.hpp"
#include "app/shell/glib_callback.hpp"
#include "app/shell/glib_ptr.hpp"

namespace tavrelle {
namespace {

void fail_request(WebKitURISchemeRequest* request, const char* reason)
{
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, reason));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

// Hands the body to GLib without copying it: the bytes own the text from here on, and the
// stream frees them when WebKit is done.
GObjectPtr<GInputStream> body_stream(std::string body)
{
    // The string moves to the heap before its data pointer is taken: a short body may be stored
    // inside the string object itself, so that object must stay in place while the bytes point
    // into it.
    auto owned = std::make_unique<std::string>(std::move(body));
    GBytesPtr bytes(g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer text) { delete static_cast<std::string*>(text); },
        owned.get()));
    // From here the free function deletes the string; if `owned` kept it too, it would be freed
    // twice.
    static_cast<void>(owned.release());
    return adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
}

void answer_page(WebKitURISchemeRequest* request, const AppConfig& config)
{
    // Just the path is passed on, so the host and query of the URL play no part in what is served.
    auto page = serve_page(config.page_resources, config.content_security_policy,
                           webkit_uri_scheme_request_get_path(request));
    if (!page) {
        fail_request(request, page.error().c_str());
        return;
    }
    // The length must be read before the next line moves the body out of the page.
    const auto length = static_cast<gint64>(page->body.size());
    const auto stream = body_stream(std::move(page->body));
    const auto response = adopt(webkit_uri_scheme_response_new(stream.get(), length));
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", page->content_type.c_str());
    // A resource without a policy goes out with no such header, rather than with an empty one.
    if (page->content_security_policy) {
        soup_message_headers_replace(headers, "Content-Security-Policy",
                                     page->content_security_policy->c_str());
    }
    webkit_uri_scheme_response_set_content_type(response.get(), page->content_type.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers); // takes `headers`
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// WebKit calls this from C: no exception may leave it. Every way out finishes the request.
void answer_request(WebKitURISchemeRequest* request, const AppConfig& config)
{
    try {
        answer_page(request, config);
    } catch (const std::bad_alloc&) {
        fail_request(request, _("The page could not be served: out of memory"));
    } catch (...) {
        fail_request(request, _("The page could not be served: an error on this computer"));
    }
}

} // namespace

void register_page_scheme(WebKitWebContext* context, const AppConfig& config)
{
    const std::string scheme(scheme_of(config.page_origin));
    // The handler holds a reference to `config`, not a copy, and uses it on requests that come
    // after this function has returned.
    pass_callback(
        [&](WebKitURISchemeRequestCallback handler, gpointer data, GDestroyNotify destroy) {
            webkit_web_context_register_uri_scheme(context, scheme.c_str(), handler, data, destroy);
        },
        [&config](WebKitURISchemeRequest* request) { answer_request(request, config); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

} // namespace tavrelle
