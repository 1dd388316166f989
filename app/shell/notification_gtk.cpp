/*
 * Shows desktop notices over D-Bus and brings the window up when one is clicked. The first notice
 * creates a client that the application then owns; it sends each notice without waiting and, when
 * the reply comes, keeps the server's id under the notice's tag. That map of ids ties the rest
 * together: the next notice with the tag uses it to replace the old one, a click is checked
 * against it, and a closing clears it.
 */
#include "app/shell/notification_gtk.hpp"

#include <glib/gi18n.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <gio/gio.h>

#include "app/names/identity.hpp"
#include "app/shell/glib_ptr.hpp"
#include "app/shell/tray_pixmap_gtk.hpp"

namespace tavrelle {
namespace {

constexpr const char* service = "org.freedesktop.Notifications";
constexpr const char* path = "/org/freedesktop/Notifications";
constexpr const char* interface = "org.freedesktop.Notifications";
// The client hangs on the application under this key, which makes it one per application.
constexpr const char* sender_key = "tavrelle-notice-sender";
// The urgency hint's "normal".
constexpr std::uint8_t normal_urgency = 1;

// What one application remembers of its notices: the server's id of the latest under each tag,
// so that the next one replaces it, and its subscription to the server's clicks.
class NotificationsClient {
public:
    explicit NotificationsClient(GApplication* application, GDBusConnection* connection)
        : application_(application)
        , connection_(G_DBUS_CONNECTION(g_object_ref(connection)))
    {
        // Both subscriptions hand `this` to GLib as a bare pointer, so the object must not be
        // copied or moved and has to unsubscribe before it goes.
        actions_ = g_dbus_connection_signal_subscribe(
            connection_, service, interface, "ActionInvoked", path, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, action_invoked, this, nullptr);
        closings_ = g_dbus_connection_signal_subscribe(
            connection_, service, interface, "NotificationClosed", path, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, notification_closed, this, nullptr);
    }
    NotificationsClient(const NotificationsClient&) = delete;
    NotificationsClient& operator=(const NotificationsClient&) = delete;
    ~NotificationsClient()
    {
        // Cancelling makes calls still under way finish with an error, so notified() returns
        // before it touches this object; it still frees its Pending.
        g_cancellable_cancel(cancellable_.get());
        g_dbus_connection_signal_unsubscribe(connection_, actions_);
        g_dbus_connection_signal_unsubscribe(connection_, closings_);
        g_object_unref(connection_);
    }

    void send(const DesktopNotice& notice)
    {
        const auto found = ids_.find(notice.tag);
        // Zero asks the server for a new notice. If the tag's last notice got id 7, 7 is sent and
        // the server puts the new text in its place. An empty tag never replaces anything.
        const std::uint32_t replaced =
            notice.tag.empty() || found == ids_.end() ? 0 : found->second;
        GVariantBuilder actions;
        g_variant_builder_init(&actions, G_VARIANT_TYPE_STRING_ARRAY);
        // The default action is what a click on the notice runs; its label only shows where a
        // server lists actions.
        g_variant_builder_add(&actions, "s", "default");
        g_variant_builder_add(&actions, "s", _("Show Window"));
        GVariantBuilder hints;
        g_variant_builder_init(&hints, G_VARIANT_TYPE_VARDICT);
        const std::string app_id(identity::app_id);
        g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                              g_variant_new_string(app_id.c_str()));
        g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(normal_urgency));
        // Without an icon name to go by, the pixels travel with the notice; if there are none
        // either, the hint is left out.
        if (application_tray_icon().name.empty()) {
            if (GVariant* image = image_data()) {
                g_variant_builder_add(&hints, "{sv}", "image-data", image);
            }
        }
        const std::string product(identity::product_name);
        // g_variant_new() uses up both builders, so they need no clearing. The final -1 leaves it
        // to the server how long the notice shows.
        GVariant* parameters =
            g_variant_new("(susssasa{sv}i)", _(product.c_str()), replaced, app_id.c_str(),
                          notice.title.c_str(), notice.body.c_str(), &actions, &hints, -1);
        // The tag is copied because `notice` may be gone when the reply comes. notified() takes
        // the structure over and frees it, on failure too.
        auto* pending = new Pending{this, notice.tag};
        g_dbus_connection_call(connection_, service, path, interface, "Notify", parameters,
                               G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
                               cancellable_.get(), notified, pending);
    }

private:
    struct Pending {
        NotificationsClient* sender;
        std::string tag;
    };

    // The icon's pixels as the image-data hint (iiibiiay): width, height, row stride, alpha,
    // bits a sample, channels, bytes.
    static GVariant* image_data()
    {
        const auto pixbuf = application_icon_pixbuf();
        if (!pixbuf) {
            return nullptr;
        }
        // The row stride is sent because rows can be padded: 48 pixels of 4 channels at 8 bits
        // need 192 bytes, and a row may take more.
        GdkPixbuf* image = pixbuf.get();
        GBytes* bytes = gdk_pixbuf_read_pixel_bytes(image);
        GVariant* data = g_variant_new_from_bytes(G_VARIANT_TYPE_BYTESTRING, bytes, TRUE);
        g_bytes_unref(bytes);
        return g_variant_new("(iiibii@ay)", gdk_pixbuf_get_width(image),
                             gdk_pixbuf_get_height(image), gdk_pixbuf_get_rowstride(image),
                             gdk_pixbuf_get_has_alpha(image), gdk_pixbuf_get_bits_per_sample(image),
                             gdk_pixbuf_get_n_channels(image), data);
    }

    // GLib calls these from C: no exception may leave them.
    static void notified(GObject* source, GAsyncResult* result, gpointer data)
    {
        const std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        GErrorPtr error;
        GVariant* reply =
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, OutError(error));
        if (reply == nullptr) {
            return; // no server, or the sender is gone (cancelled): nothing to remember
        }
        std::uint32_t id = 0;
        g_variant_get(reply, "(u)", &id);
        g_variant_unref(reply);
        // An untagged notice has nothing to be found by later. If storing a new tag runs out of
        // memory, the next notice under it simply appears as a new one.
        if (!pending->tag.empty()) {
            try {
                pending->sender->ids_[pending->tag] = id;
            } catch (...) {
            }
        }
    }

    // The server's signals can also concern other programs' notices; only ids kept in the map
    // count as this application's.
    bool ours(std::uint32_t id) const
    {
        for (const auto& [tag, kept] : ids_) {
            if (kept == id) {
                return true;
            }
        }
        return false;
    }

    static void action_invoked(GDBusConnection*, const char*, const char*, const char*, const char*,
                               GVariant* parameters, gpointer data)
    {
        auto* sender = static_cast<NotificationsClient*>(data);
        std::uint32_t id = 0;
        const char* action = nullptr;
        // "&s" borrows the text from `parameters`, so `action` is good only within this call.
        g_variant_get(parameters, "(u&s)", &id, &action);
        // "default" is the action key that send() puts into the notice.
        if (sender->ours(id) && std::string_view(action) == "default") {
            g_action_group_activate_action(G_ACTION_GROUP(sender->application_), "show-window",
                                           nullptr);
        }
    }

    static void notification_closed(GDBusConnection*, const char*, const char*, const char*,
                                    const char*, GVariant* parameters, gpointer data)
    {
        auto* sender = static_cast<NotificationsClient*>(data);
        std::uint32_t id = 0;
        std::uint32_t reason = 0;
        g_variant_get(parameters, "(uu)", &id, &reason);
        // Compares ids, not tags: if the tag has since moved on to id 9, a late closing of 7
        // leaves it alone. Once an entry is gone, the next notice with its tag starts afresh.
        std::erase_if(sender->ids_, [id](const auto& entry) { return entry.second == id; });
    }

    // Held without a reference: the application owns this object, and a reference back would keep
    // both alive for good.
    GApplication* application_;
    GDBusConnection* connection_;
    GObjectPtr<GCancellable> cancellable_{g_cancellable_new()};
    guint actions_ = 0;
    guint closings_ = 0;
    std::map<std::string, std::uint32_t> ids_;
};

// Returns the application's client, creating it on first use. Without a bus connection it returns
// null and stores nothing, so the next notice tries again.
NotificationsClient* sender_of(GApplication* application)
{
    if (auto* sender = static_cast<NotificationsClient*>(
            g_object_get_data(G_OBJECT(application), sender_key))) {
        return sender;
    }
    GDBusConnection* connection = g_application_get_dbus_connection(application);
    if (connection == nullptr) {
        return nullptr;
    }
    auto* sender = new NotificationsClient(application, connection);
    g_object_set_data_full(G_OBJECT(application), sender_key, sender,
                           [](gpointer data) { delete static_cast<NotificationsClient*>(data); });
    return sender;
}

} // namespace

void send_desktop_notice(const DesktopNotice& notice)
{
    GApplication* application = g_application_get_default();
    if (application == nullptr) {
        return;
    }
    if (NotificationsClient* sender = sender_of(application)) {
        sender->send(notice);
    }
}

} // namespace tavrelle
