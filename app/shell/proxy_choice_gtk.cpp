#include "app/shell/proxy_choice_gtk.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/proxy/proxy_choice.hpp"
#include "app/shell/glib_callback.hpp"
#include "app/shell/glib_ptr.hpp"

namespace tavrelle {
namespace {

// How long the page waits for the resolver: one that runs a proxy script fetches the script
// first, and a page that never loads would be worse than a choice made without its answer.
constexpr guint answer_limit_ms = 3000;

using ProxySettingsPtr = GHandle<WebKitNetworkProxySettings, webkit_network_proxy_settings_free>;

std::optional<std::string_view> variable(const char* name)
{
    const char* value = g_getenv(name);
    return value == nullptr ? std::nullopt : std::optional<std::string_view>(value);
}

void set_variable(const char* name, const std::optional<std::string>& value)
{
    if (value) {
        g_setenv(name, value->c_str(), TRUE);
    }
}

// The lookups of one choice, shared by their callbacks and the time limit; the first of them to
// find every answer in, or the time limit, decides.
struct Lookups {
    GObjectPtr<WebKitNetworkSession> session;
    GObjectPtr<GCancellable> cancellable = adopt(g_cancellable_new());
    std::function<void()> ready;
    std::vector<ProxyAnswer> answers;
    std::size_t pending = 0;
    guint time_limit = 0;
    bool decided = false;
};

void apply(WebKitNetworkSession* session, const ProxyChoice& choice)
{
    if (choice.follow_system) {
        webkit_network_session_set_proxy_settings(session, WEBKIT_NETWORK_PROXY_MODE_DEFAULT,
                                                  nullptr);
        return;
    }
    const std::vector<std::string> hosts(loopback_ignore_hosts.begin(),
                                         loopback_ignore_hosts.end());
    std::vector<const char*> ignore;
    for (const std::string& host : hosts) {
        ignore.push_back(host.c_str());
    }
    ignore.push_back(nullptr);
    const ProxySettingsPtr settings(webkit_network_proxy_settings_new(nullptr, ignore.data()));
    for (const auto& [scheme, proxy] : choice.scheme_proxies) {
        webkit_network_proxy_settings_add_proxy_for_scheme(settings.get(), scheme.c_str(),
                                                           proxy.c_str());
    }
    webkit_network_session_set_proxy_settings(session, WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
                                              settings.get());
}

// GLib calls this from C: nothing may leave it. A choice that cannot be made sends everything
// direct, which keeps the token off any proxy; the page loads either way.
void decide(Lookups& lookups)
{
    if (lookups.decided) {
        return;
    }
    lookups.decided = true;
    g_cancellable_cancel(lookups.cancellable.get());
    if (lookups.time_limit != 0) {
        g_source_remove(lookups.time_limit);
        lookups.time_limit = 0;
    }
    try {
        apply(lookups.session.get(), choose_proxy(lookups.answers));
    } catch (...) {
        webkit_network_session_set_proxy_settings(lookups.session.get(),
                                                  WEBKIT_NETWORK_PROXY_MODE_NO_PROXY, nullptr);
    }
    try {
        lookups.ready();
    } catch (...) {
    }
}

// Keeps the resolver's answer for the probe at `index`. GLib calls this from C.
void take_answer(Lookups& lookups, std::size_t index, GObject* resolver, GAsyncResult* result)
{
    GErrorPtr error;
    gchar** proxies =
        g_proxy_resolver_lookup_finish(G_PROXY_RESOLVER(resolver), result, OutError(error));
    try {
        if (proxies != nullptr && !lookups.decided) {
            std::vector<std::string> named;
            for (gchar** proxy = proxies; *proxy != nullptr; ++proxy) {
                named.emplace_back(*proxy);
            }
            lookups.answers[index].proxies = std::move(named);
        }
    } catch (...) {
        // An answer that cannot be kept counts as a failed lookup.
    }
    g_strfreev(proxies);
    if (--lookups.pending == 0) {
        decide(lookups);
    }
}

} // namespace

void leave_loopback_out_of_environment_proxy()
{
    const NoProxyVariables variables =
        no_proxy_with_loopback(variable("no_proxy"), variable("NO_PROXY"));
    set_variable("no_proxy", variables.lower);
    set_variable("NO_PROXY", variables.upper);
}

void choose_page_proxy(WebKitNetworkSession* session, std::function<void()> ready)
{
    auto lookups = std::make_shared<Lookups>();
    lookups->session =
        GObjectPtr<WebKitNetworkSession>(static_cast<WebKitNetworkSession*>(g_object_ref(session)));
    lookups->ready = std::move(ready);
    for (const ProxyProbe& probe : loopback_probes) {
        lookups->answers.push_back({probe, std::nullopt});
    }
    lookups->pending = lookups->answers.size();
    pass_callback(
        [&](GSourceFunc handler, gpointer data, GDestroyNotify destroy) {
            lookups->time_limit =
                g_timeout_add_full(G_PRIORITY_DEFAULT, answer_limit_ms, handler, data, destroy);
        },
        [lookups]() -> gboolean {
            lookups->time_limit = 0; // this source ends with this call
            decide(*lookups);
            return G_SOURCE_REMOVE;
        });
    GProxyResolver* resolver = g_proxy_resolver_get_default();
    for (std::size_t index = 0; index < lookups->answers.size(); ++index) {
        const std::string url(lookups->answers[index].probe.url);
        call_async(
            [&](GAsyncReadyCallback handler, gpointer data) {
                g_proxy_resolver_lookup_async(resolver, url.c_str(), lookups->cancellable.get(),
                                              handler, data);
            },
            [lookups, index](GObject* source, GAsyncResult* result) {
                take_answer(*lookups, index, source, result);
            });
    }
}

} // namespace tavrelle
