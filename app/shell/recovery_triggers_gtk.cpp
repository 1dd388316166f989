#include "app/shell/recovery_triggers_gtk.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <gio/gio.h>

#include "app/bridge/page_event.hpp"
#include "app/recovery/recovery_triggers.hpp"
#include "app/shell/glib_callback.hpp"
#include "app/shell/glib_ptr.hpp"

namespace tavrelle {
namespace {

// The view's data under which its watch lives and dies with it.
constexpr const char* watch_key = "tavrelle-recovery-triggers";

void tell_page(WebKitWebView* view, std::optional<std::string_view> command)
{
    if (!command) {
        return;
    }
    const std::string script = page_event_script(*command);
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
}

// What the view holds while it lives: the connections to the system's signals, undone when the
// view goes, and what the network monitor said last.
class TriggerWatch {
public:
    explicit TriggerWatch(WebKitWebView* view)
        : view_(view)
        , cancellable_(adopt(g_cancellable_new()))
    {
    }
    TriggerWatch(const TriggerWatch&) = delete;
    TriggerWatch& operator=(const TriggerWatch&) = delete;

    ~TriggerWatch()
    {
        g_cancellable_cancel(cancellable_.get());
        if (network_handler_ != 0) {
            g_signal_handler_disconnect(monitor_.get(), network_handler_);
        }
        if (login_handler_ != 0) {
            g_signal_handler_disconnect(login_manager_.get(), login_handler_);
        }
    }

    GCancellable* cancellable() const { return cancellable_.get(); }

    void follow_network(GObjectPtr<GNetworkMonitor> monitor)
    {
        monitor_ = std::move(monitor);
        network_.emplace(g_network_monitor_get_network_available(monitor_.get()) != FALSE);
        network_handler_ = connect_signal(
            monitor_.get(), "network-changed", [this](GNetworkMonitor*, gboolean available) {
                tell_page(view_, network_->changed(available != FALSE));
            });
    }

    void follow_login_manager(GObjectPtr<GDBusProxy> proxy)
    {
        login_manager_ = std::move(proxy);
        login_handler_ = connect_signal(
            login_manager_.get(), "g-signal",
            [this](GDBusProxy*, const char*, const char* signal, GVariant* parameters) {
                std::optional<bool> argument;
                if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) {
                    gboolean value = FALSE;
                    g_variant_get(parameters, "(b)", &value);
                    argument = value != FALSE;
                }
                tell_page(view_, login_manager_command(signal, argument));
            });
    }

private:
    WebKitWebView* view_;
    GObjectPtr<GCancellable> cancellable_;
    GObjectPtr<GNetworkMonitor> monitor_;
    std::optional<NetworkWatch> network_;
    gulong network_handler_ = 0;
    GObjectPtr<GDBusProxy> login_manager_;
    gulong login_handler_ = 0;
};

// The view's watch, and a reference that keeps the view (and so the watch) while it is held.
struct HeldWatch {
    GObjectPtr<GObject> view;
    TriggerWatch* watch = nullptr;
};

// A weak reference to the view, for an answer that may come after the view has gone.
class WeakView {
public:
    explicit WeakView(WebKitWebView* view) { g_weak_ref_init(&ref_, view); }
    WeakView(const WeakView&) = delete;
    WeakView& operator=(const WeakView&) = delete;
    ~WeakView() { g_weak_ref_clear(&ref_); }

    // Nothing once the view has gone.
    HeldWatch watch()
    {
        HeldWatch held{GObjectPtr<GObject>(static_cast<GObject*>(g_weak_ref_get(&ref_)))};
        if (held.view) {
            held.watch = static_cast<TriggerWatch*>(g_object_get_data(held.view.get(), watch_key));
        }
        return held;
    }

private:
    GWeakRef ref_;
};

// GIO calls these from C once a request has been answered; what they were given, they own. An
// answer for a view that has gone, or a request that was cancelled with it, is dropped, and so
// is one that cannot be followed: no exception may leave them.
void network_monitor_made(GObject*, GAsyncResult* result, gpointer data) noexcept
{
    const std::unique_ptr<WeakView> view(static_cast<WeakView*>(data));
    GErrorPtr error;
    GObjectPtr<GNetworkMonitor> monitor(
        static_cast<GNetworkMonitor*>(g_task_propagate_pointer(G_TASK(result), OutError(error))));
    try {
        const HeldWatch held = view->watch();
        if (monitor && held.watch != nullptr) {
            held.watch->follow_network(std::move(monitor));
        }
    } catch (...) {
        return;
    }
}

void login_manager_made(GObject*, GAsyncResult* result, gpointer data) noexcept
{
    const std::unique_ptr<WeakView> view(static_cast<WeakView*>(data));
    GErrorPtr error;
    GObjectPtr<GDBusProxy> proxy(g_dbus_proxy_new_for_bus_finish(result, OutError(error)));
    try {
        const HeldWatch held = view->watch();
        if (proxy && held.watch != nullptr) {
            held.watch->follow_login_manager(std::move(proxy));
        }
    } catch (...) {
        return;
    }
}

// Making the default monitor may wait on the system bus (NetworkManager's), so a worker thread
// makes it. Its signals still come on the main loop: the monitor keeps the thread-default main
// context of the thread that made it, which on a worker is the global default one.
void request_network_monitor(WebKitWebView* view, GCancellable* cancellable)
{
    GTask* task = g_task_new(nullptr, cancellable, network_monitor_made, new WeakView(view));
    g_task_run_in_thread(task, [](GTask* running, gpointer, gpointer, GCancellable*) {
        g_task_return_pointer(running, g_object_ref(g_network_monitor_get_default()),
                              g_object_unref);
    });
    g_object_unref(task);
}

void request_login_manager(WebKitWebView* view, GCancellable* cancellable)
{
    const auto flags = static_cast<GDBusProxyFlags>(G_DBUS_PROXY_FLAGS_DO_NOT_LOAD_PROPERTIES |
                                                    G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START);
    g_dbus_proxy_new_for_bus(G_BUS_TYPE_SYSTEM, flags, nullptr,
                             std::string(login_manager_bus_name).c_str(),
                             std::string(login_manager_object_path).c_str(),
                             std::string(login_manager_interface).c_str(), cancellable,
                             login_manager_made, new WeakView(view));
}

} // namespace

void watch_recovery_triggers(WebKitWebView* view)
{
    auto* watch = new TriggerWatch(view);
    g_object_set_data_full(G_OBJECT(view), watch_key, watch,
                           [](gpointer owned) { delete static_cast<TriggerWatch*>(owned); });
    request_network_monitor(view, watch->cancellable());
    request_login_manager(view, watch->cancellable());
}

} // namespace tavrelle
