/*
 * Shows the application in the desktop's tray by exporting an org.kde.StatusNotifierItem on the
 * bus and announcing it whenever the watcher's name appears there. One StatusItem, owned by the
 * GApplication as object data, keeps a snapshot of the icon's state: property reads are answered
 * from it, and a refresh compares it with the present health to choose the signals to send. Clicks
 * on the icon and in the menu both end in run(), which passes them to the page, the window or the
 * application. The bus callbacks hold a bare pointer to the item, so its destructor has to silence
 * them.
 */
#include "app/shell/status_item_gtk.hpp"

#include <glib/gi18n.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/bridge/page_event.hpp"
#include "app/health/status_item.hpp"
#include "app/health/tray_menu.hpp"
#include "app/names/identity.hpp"
#include "app/shell/glib_ptr.hpp"
#include "app/shell/main_window_gtk.hpp"
#include "app/shell/page_event_gtk.hpp"
#include "app/shell/sync_health_gtk.hpp"
#include "app/shell/tray_menu_gtk.hpp"
#include "app/shell/tray_pixmap_gtk.hpp"

namespace tavrelle {
namespace {

constexpr const char* item_key = "tavrelle-status-item";
constexpr const char* item_interface = "org.kde.StatusNotifierItem";
constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";
constexpr const char* watcher_path = "/StatusNotifierWatcher";

// GDBus checks incoming calls against this description before it hands them on, so a method or
// property added here also needs its branch in method_call or property(), with the same type.
constexpr const char* item_xml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Activate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="SecondaryActivate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Scroll">
      <arg name="delta" type="i" direction="in"/>
      <arg name="orientation" type="s" direction="in"/>
    </method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus">
      <arg name="status" type="s"/>
    </signal>
  </interface>
</node>)xml";

GDBusInterfaceInfo* item_interface_info()
{
    // Parsed once and kept for the life of the process, as every registration shares it.
    static GDBusNodeInfo* const node = g_dbus_node_info_new_for_xml(item_xml, nullptr);
    // Null when the XML does not parse or lacks the interface; the constructor then registers
    // nothing and reports that no tray hosts the icon.
    return node == nullptr ? nullptr : g_dbus_node_info_lookup_interface(node, item_interface);
}

// The words of the icon and its menu, in the language of the locale's messages.
TrayTexts tray_texts()
{
    // gettext wants a terminated C string, hence the copy. xgettext collects literals only, so
    // this call does not put the name into the catalogue; without a translation gettext hands the
    // name back unchanged.
    const std::string product(identity::product_name);
    return {
        .title = _(product.c_str()),
        .stopped = _("Daemon stopped"),
        .running = _("Daemon running"),
        .in_step = _("Recipes in step, last synced {time}"),
        .failing = _("Platforms failing: {count}"),
        .failing_since_success = _("{platform}: {reason}, last synced {time}"),
        .failing_never_synced = _("{platform}: {reason}, never synced"),
        .show_window = _("Show Window"),
        .sync_now = _("Sync Now"),
        .start_daemon = _("Start Daemon"),
        .stop_daemon = _("Stop Daemon"),
        .quit = _("Quit"),
    };
}

// Packs the pixmaps as a(iiay): width, height and the raw bytes of each. The builder has a
// definite type, so an empty list still gives a valid empty array. The result is a floating
// reference, which the tuple or the D-Bus reply it goes into takes over.
GVariant* pixmaps_variant(const std::vector<Pixmap>& pixmaps)
{
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
    for (const Pixmap& pixmap : pixmaps) {
        // The array constructor copies the bytes, so the variant does not depend on the pixmap
        // afterwards; the 1 is the size of one element.
        g_variant_builder_add(&builder, "(ii@ay)", pixmap.width, pixmap.height,
                              g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, pixmap.argb.data(),
                                                        pixmap.argb.size(), 1));
    }
    return g_variant_builder_end(&builder);
}

// Translates the commands that the page carries out. An empty result means that the shell has to
// deal with the command itself, which run() does in its own switch.
std::optional<PageCommand> page_command_of(TrayCommand command)
{
    switch (command) {
    case TrayCommand::SyncNow:
        return PageCommand::SyncNow;
    case TrayCommand::StartDaemon:
        return PageCommand::StartDaemon;
    case TrayCommand::StopDaemon:
        return PageCommand::StopDaemon;
    default:
        return std::nullopt;
    }
}

// The exported icon. GDBus, the name watch and the menu's callback all keep its address, so it can
// be neither copied nor moved, and it lives on the heap until the application drops it.
class StatusItem {
public:
    // When the object cannot be registered, first_answer is called from within this constructor,
    // before start_status_item has hung the item on the application: asked from that callback,
    // status_item_hosted finds no item and says false.
    StatusItem(GtkApplication* application, GDBusConnection* connection,
               std::function<void(bool hosted)> first_answer)
        : application_(application)
        , connection_(G_DBUS_CONNECTION(g_object_ref(connection)))
        , texts_(tray_texts())
        , icon_(application_tray_icon())
        , menu_(connection_, [this](TrayCommand command) { run(command); })
        , first_answer_(std::move(first_answer))
    {
        // Fills the snapshot that property() reads and that the first refresh() compares with.
        shown_ = properties();
        menu_.show(tray_menu(health().daemon_running(), texts_));
        // No setter is given, as the properties in item_xml are all read-only.
        static const GDBusInterfaceVTable vtable{method_call, get_property, nullptr, {}};
        if (GDBusInterfaceInfo* info = item_interface_info()) {
            registration_ = g_dbus_connection_register_object(
                connection_, std::string(status_item_path).c_str(), info, &vtable, this, nullptr,
                nullptr);
        }
        // Zero means that the icon is not on the bus, so there is nothing to announce: the watcher
        // is not watched and hosted_ stays false.
        if (registration_ == 0) {
            answer(false);
            return;
        }
        // GLib calls one of the two handlers from the main loop even if nothing changes on the
        // bus: appeared if the watcher is running, vanished if it is not. That is why first_answer
        // also hears when there is no watcher.
        watch_ =
            g_bus_watch_name_on_connection(connection_, watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                           watcher_appeared, watcher_vanished, this, nullptr);
    }
    StatusItem(const StatusItem&) = delete;
    StatusItem& operator=(const StatusItem&) = delete;
    ~StatusItem()
    {
        // A registration call may still be waiting with this item as its user data. Its callback
        // runs even so, but with a cancelled error, on which registered() returns before it
        // touches the item.
        g_cancellable_cancel(cancellable_.get());
        if (watch_ != 0) {
            g_bus_unwatch_name(watch_);
        }
        if (registration_ != 0) {
            g_dbus_connection_unregister_object(connection_, registration_);
        }
        // Releases only this class's own reference. menu_ is destroyed after this body and still
        // needs the connection to unregister its object, for which it holds a reference of its
        // own.
        g_object_unref(connection_);
    }

    // The latest word from the watcher; false too while the first registration is still waiting
    // for its reply.
    bool hosted() const { return hosted_; }

    // Brings the tray up to date with the sync's health. Only the differences from the last
    // snapshot are signalled, so a call without a visible change sends nothing for the icon.
    void refresh()
    {
        StatusItemProperties now = properties();
        const auto signals = changed_signals(shown_, now);
        // The snapshot is replaced before the signals go out, because a host answers most of them
        // by reading the properties again and has to find the new values.
        shown_ = std::move(now);
        for (const std::string_view signal : signals) {
            // NewStatus is the one signal that carries its value, as item_xml declares; the others
            // have no arguments and merely tell the host what to read again.
            GVariant* parameters =
                signal == "NewStatus" ? g_variant_new("(s)", shown_.status.c_str()) : nullptr;
            // With no destination named, the signal is broadcast to whoever listens on the bus.
            g_dbus_connection_emit_signal(connection_, nullptr,
                                          std::string(status_item_path).c_str(), item_interface,
                                          std::string(signal).c_str(), parameters, nullptr);
        }
        // The menu makes its own comparison and stays silent if its layout did not change.
        menu_.show(tray_menu(health().daemon_running(), texts_));
    }

private:
    SyncHealth& health() const { return application_health(G_APPLICATION(application_)); }

    // Computes the state as of now. Hosts do not see the result until refresh() stores it in
    // shown_, so what they read agrees with the signals they were sent.
    StatusItemProperties properties() const
    {
        return status_item_properties(identity::app_id, health(), texts_, icon_,
                                      std::chrono::system_clock::now());
    }

    // Records whether a tray hosts the icon, and passes on the first such answer only. With a
    // panel that restarts, the answers run true, false, true: first_answer hears the first true,
    // while hosted_ follows all three.
    void answer(bool hosted)
    {
        hosted_ = hosted;
        if (first_answer_) {
            // Moved out and cleared before the call, so an answer that arrives from within the
            // callback cannot call it a second time. A moved-from std::function need not be empty,
            // hence the explicit reset.
            const auto first = std::move(first_answer_);
            first_answer_ = nullptr;
            first(hosted);
        }
    }

    // Carries out a command from the icon or the menu. It may throw; its callers, method_call here
    // and the one in TrayMenuObject, stop the exception before it reaches GDBus.
    void run(TrayCommand command)
    {
        if (const auto page_command = page_command_of(command)) {
            // Without a web view there is no page to ask, and the command is dropped.
            if (WebKitWebView* view = main_window_of(application_).view) {
                send_page_command(view, *page_command);
            }
            return;
        }
        switch (command) {
        case TrayCommand::ShowWindow:
            show_main_window(application_);
            break;
        case TrayCommand::HideWindow:
            hide_main_window(application_);
            break;
        case TrayCommand::Quit:
            // Goes through the application's "quit" action by name, so the tray quits the same way
            // as whatever else activates that action.
            g_action_group_activate_action(G_ACTION_GROUP(application_), "quit", nullptr);
            break;
        default:
            break;
        }
    }

    // Being visible is not enough: a window that is shown but not active, say behind another one,
    // does not count as in front. activation_command chooses between showing and hiding from this.
    bool window_in_front() const
    {
        GtkWindow* window = main_window_of(application_).window;
        return window != nullptr && gtk_widget_get_visible(GTK_WIDGET(window)) &&
            gtk_window_is_active(window);
    }

    // Answers from the snapshot, not from the health. The last line returns a string, so a new
    // property of another type in item_xml must get its own branch before it.
    GVariant* property(std::string_view name) const
    {
        const auto text = [](const std::string& value) {
            return g_variant_new_string(value.c_str());
        };
        if (name == "Category") {
            return text(shown_.category);
        }
        if (name == "Id") {
            return text(shown_.id);
        }
        if (name == "Title") {
            return text(shown_.title);
        }
        if (name == "Status") {
            return text(shown_.status);
        }
        if (name == "WindowId") {
            return g_variant_new_int32(0);
        }
        if (name == "IconName") {
            return text(shown_.icon_name);
        }
        if (name == "IconPixmap") {
            return pixmaps_variant(shown_.icon_pixmaps);
        }
        if (name == "AttentionIconName") {
            return text(shown_.attention_icon_name);
        }
        if (name == "AttentionIconPixmap") {
            return pixmaps_variant(shown_.attention_pixmaps);
        }
        if (name == "ToolTip") {
            // The order is fixed by the protocol: icon name, pixmaps, title, text. The @ makes
            // g_variant_new take the finished pixmap array as it is.
            return g_variant_new("(s@a(iiay)ss)", shown_.icon_name.c_str(),
                                 pixmaps_variant(shown_.icon_pixmaps), shown_.tooltip_title.c_str(),
                                 shown_.tooltip_text.c_str());
        }
        if (name == "ItemIsMenu") {
            return g_variant_new_boolean(shown_.item_is_menu);
        }
        if (name == "Menu") {
            return g_variant_new_object_path(shown_.menu_path.c_str());
        }
        // Empty as well, but it needs a branch of its own because its type is an array and not the
        // string returned below.
        if (name == "OverlayIconPixmap") {
            return pixmaps_variant({});
        }
        // IconThemePath, OverlayIconName, AttentionMovieName: the item has none.
        return g_variant_new_string("");
    }

    // GDBus calls these from C: no exception may leave them.
    static void method_call(GDBusConnection*, const char*, const char*, const char*,
                            const char* method, GVariant*, GDBusMethodInvocation* invocation,
                            gpointer self)
    {
        auto* item = static_cast<StatusItem*>(self);
        // The methods in item_xml return no value, so one empty reply serves them all. Sent first,
        // it keeps the host from waiting for the window, and a command that throws later still
        // leaves the call answered.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        // ContextMenu and Scroll do nothing: hosts show the menu from the Menu property.
        const std::string_view name = method;
        try {
            if (name == "Activate") {
                item->run(activation_command(item->window_in_front()));
            } else if (name == "SecondaryActivate") {
                // Shows the window whatever its state, where Activate may also hide it.
                item->run(TrayCommand::ShowWindow);
            }
        } catch (...) {
        }
    }

    static GVariant* get_property(GDBusConnection*, const char*, const char*, const char*,
                                  const char* name, GError** error, gpointer self)
    {
        try {
            return static_cast<const StatusItem*>(self)->property(name);
        } catch (...) {
            // GDBus expects an error to be set whenever a getter returns null.
            g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_MEMORY, "no answer for %s", name);
            return nullptr;
        }
    }

    // Runs each time the watcher's name gets an owner, so the icon registers again after a panel
    // restart.
    static void watcher_appeared(GDBusConnection* connection, const char*, const char*,
                                 gpointer self)
    {
        auto* item = static_cast<StatusItem*>(self);
        // The item is announced under the connection's unique name, of the form :1.42, so the
        // application need not own a bus name for it. The reply comes to registered() through the
        // main loop.
        g_dbus_connection_call(
            connection, watcher_name, watcher_path, watcher_name, "RegisterStatusNotifierItem",
            g_variant_new("(s)", g_dbus_connection_get_unique_name(connection)), nullptr,
            G_DBUS_CALL_FLAGS_NONE, -1, item->cancellable_.get(), registered, item);
    }

    static void registered(GObject* source, GAsyncResult* result, gpointer self)
    {
        GErrorPtr error;
        GVariant* reply =
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, OutError(error));
        // This test has to come before any use of self: after a cancellation the pointer leads to
        // a deleted item. Other errors, such as a refusal by the watcher, go on and count as not
        // hosted.
        if (reply == nullptr && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            return; // the item is gone
        }
        if (reply != nullptr) {
            g_variant_unref(reply);
        }
        try {
            static_cast<StatusItem*>(self)->answer(reply != nullptr);
        } catch (...) {
        }
    }

    // Called when the watcher goes away, and also at the start if there was none. The first case
    // only clears hosted_, as first_answer has normally been used up by then.
    static void watcher_vanished(GDBusConnection*, const char*, gpointer self)
    {
        try {
            static_cast<StatusItem*>(self)->answer(false);
        } catch (...) {
        }
    }

    // Not owned: the application owns this item and deletes it while being finalised, so the
    // destructor must not call into it.
    GtkApplication* application_;
    // An own reference, given back in the destructor. Declared before menu_, whose initialiser
    // uses it.
    GDBusConnection* connection_;
    TrayTexts texts_;
    TrayIcon icon_;
    TrayMenuObject menu_;
    // What hosts were last told: the source of property reads and the basis of the next
    // comparison.
    StatusItemProperties shown_;
    // Empty once it has been called.
    std::function<void(bool hosted)> first_answer_;
    GObjectPtr<GCancellable> cancellable_{g_cancellable_new()};
    // Zero while nothing is registered; the same holds for watch_, and the destructor undoes only
    // what is non-zero.
    guint registration_ = 0;
    guint watch_ = 0;
    bool hosted_ = false;
};

// Null if there is no application or it has no tray icon.
StatusItem* item_of(GApplication* application)
{
    return application == nullptr
        ? nullptr
        : static_cast<StatusItem*>(g_object_get_data(G_OBJECT(application), item_key));
}

} // namespace

// A second call makes no second icon: it answers at once with the present state, which is false
// while the first registration still waits.
void start_status_item(GtkApplication* application, std::function<void(bool hosted)> first_answer)
{
    if (const StatusItem* running = item_of(G_APPLICATION(application))) {
        first_answer(running->hosted());
        return;
    }
    GDBusConnection* connection = g_application_get_dbus_connection(G_APPLICATION(application));
    // An application that has no session bus gets no item at all, so later refreshes do nothing.
    if (connection == nullptr) {
        first_answer(false);
        return;
    }
    auto* item = new StatusItem(application, connection, std::move(first_answer));
    // Hands ownership to the application, which deletes the item when it is finalised.
    g_object_set_data_full(G_OBJECT(application), item_key, item,
                           [](gpointer data) { delete static_cast<StatusItem*>(data); });
}

void refresh_status_item(GApplication* application)
{
    if (StatusItem* item = item_of(application)) {
        item->refresh();
    }
}

bool status_item_hosted(GApplication* application)
{
    const StatusItem* item = item_of(application);
    return item != nullptr && item->hosted();
}

} // namespace tavrelle
