/*
 * Plays a panel's item watcher and a notification server on the session bus and records what the
 * application sends them. One thread owns the connection and runs a GLib loop; its callbacks
 * append to the lists under one mutex and wake whoever waits on the condition variable. The test's
 * thread reads copies of those lists, waits for them to grow, and makes its own calls over the
 * same connection. The constructor returns only when the objects are registered or the connection
 * has failed, and the destructor stops the loop and joins the thread before it frees what the loop
 * used.
 */
#include "tests/window/desktop_bus.hpp"

#include <algorithm>
#include <utility>

namespace tavrelle::testing {
namespace {

constexpr const char* watcher_path = "/StatusNotifierWatcher";
constexpr const char* notifications_path = "/org/freedesktop/Notifications";

// GDBus checks incoming arguments against these signatures before it calls the handler, so the
// handlers can unpack them without checking the type. The order of the two interfaces matters:
// run() picks them by index, the watcher first.
constexpr const char* interfaces_xml = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem">
      <arg name="service" type="s" direction="in"/>
    </method>
  </interface>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/>
      <arg type="u" direction="in"/>
      <arg type="s" direction="in"/>
      <arg type="s" direction="in"/>
      <arg type="s" direction="in"/>
      <arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/>
      <arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification">
      <arg type="u" direction="in"/>
    </method>
    <method name="GetCapabilities">
      <arg type="as" direction="out"/>
    </method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/>
      <arg type="s" direction="out"/>
      <arg type="s" direction="out"/>
      <arg type="s" direction="out"/>
    </method>
    <signal name="ActionInvoked">
      <arg type="u"/>
      <arg type="s"/>
    </signal>
  </interface>
</node>)xml";

GDBusNodeInfo* interfaces()
{
    // Parsed once and kept for the life of the process, shared by every DesktopBus. It is null if
    // the XML does not parse, and run() tests for that.
    static GDBusNodeInfo* const node = g_dbus_node_info_new_for_xml(interfaces_xml, nullptr);
    return node;
}

} // namespace

// Members are initialised in the order of their declaration, and thread_ is declared last, so the
// mutex, the condition variable and the lists exist before run() touches them.
DesktopBus::DesktopBus()
    : context_(g_main_context_new())
    , loop_(g_main_loop_new(context_, FALSE))
    , thread_([this] { run(); })
{
    std::unique_lock lock(mutex_);
    // Ready does not mean connected: the flag is set after a failed connection too, so this wait
    // still ends. Taking the mutex also makes connection_, written by the other thread, visible
    // here without a lock later on.
    changed_.wait(lock, [this] { return ready_; });
}

DesktopBus::~DesktopBus()
{
    // Quit from inside the loop: a quit before the loop runs would be lost.
    GSource* quit = g_idle_source_new();
    g_source_set_callback(
        quit,
        [](gpointer loop) {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        loop_, nullptr);
    // The source waits in the context until the loop runs, and the context keeps its own
    // reference, so ours can be dropped at once.
    g_source_attach(quit, context_);
    g_source_unref(quit);
    // Must come before the two releases below, because run() uses the loop and the context until
    // it returns.
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

void DesktopBus::run()
{
    // GDBus delivers calls and signals to the context that was the thread's default at
    // registration. Without this they would go to the global default context, which this thread
    // does not run.
    g_main_context_push_thread_default(context_);
    GCharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (address) {
        // A connection of its own, not GIO's shared one, so it has its own unique name on the bus
        // and can be closed at the end without affecting other users. The message bus flag makes
        // GIO introduce itself to the bus and obtain that name.
        connection_ = g_dbus_connection_new_for_address_sync(
            address.get(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
    }
    std::vector<guint> registrations;
    std::vector<guint> subscriptions;
    // Without a connection nothing is registered, but the loop below still runs, so the destructor
    // works the same way and call() reports the missing bus.
    if (connection_ != nullptr && interfaces() != nullptr) {
        // The getter and setter are null because the interfaces declare no properties. Both
        // objects share this table, and method_call tells them apart.
        static const GDBusInterfaceVTable vtable{method_call, nullptr, nullptr, {}};
        registrations.push_back(g_dbus_connection_register_object(connection_, watcher_path,
                                                                  interfaces()->interfaces[0],
                                                                  &vtable, this, nullptr, nullptr));
        registrations.push_back(g_dbus_connection_register_object(connection_, notifications_path,
                                                                  interfaces()->interfaces[1],
                                                                  &vtable, this, nullptr, nullptr));
        // No sender and no path are given, so these signals are heard from whichever service emits
        // them, including one that appears later.
        for (const char* interface : {"org.kde.StatusNotifierItem", "com.canonical.dbusmenu"}) {
            subscriptions.push_back(g_dbus_connection_signal_subscribe(
                connection_, nullptr, interface, nullptr, nullptr, nullptr,
                G_DBUS_SIGNAL_FLAGS_NONE, heard, this, nullptr));
        }
    }
    {
        const std::lock_guard lock(mutex_);
        // Set under the mutex, so the change cannot fall between the constructor's check of the
        // flag and its going to sleep.
        ready_ = true;
    }
    changed_.notify_all();
    // Blocks until the destructor's idle source quits the loop; everything after it is tear-down
    // on the same thread.
    g_main_loop_run(loop_);
    if (connection_ != nullptr) {
        for (const guint subscription : subscriptions) {
            g_dbus_connection_signal_unsubscribe(connection_, subscription);
        }
        for (const guint registration : registrations) {
            g_dbus_connection_unregister_object(connection_, registration);
        }
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
    }
    // Lets what the connection still had to say run before the context goes.
    while (g_main_context_iteration(context_, FALSE)) {}
    g_main_context_pop_thread_default(context_);
}

void DesktopBus::method_call(GDBusConnection*, const char*, const char*, const char* interface,
                             const char* method, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer self)
{
    auto* desktop = static_cast<DesktopBus*>(self);
    // The watcher interface has a single method, so its name need not be passed on.
    if (std::string_view(interface) == "org.kde.StatusNotifierWatcher") {
        desktop->serve_watcher(parameters, invocation);
    } else {
        desktop->serve_notifications(method, parameters, invocation);
    }
}

void DesktopBus::serve_watcher(GVariant* parameters, GDBusMethodInvocation* invocation)
{
    const char* service = nullptr;
    // The & borrows the text from the parameters without copying it; the list below makes its own
    // copy while they are still alive.
    g_variant_get(parameters, "(&s)", &service);
    {
        const std::lock_guard lock(mutex_);
        items_.emplace_back(service);
    }
    changed_.notify_all();
    // A null value stands for the empty reply. The return functions consume the invocation, so
    // each path must answer exactly once.
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

void DesktopBus::serve_notifications(const char* method_name, GVariant* parameters,
                                     GDBusMethodInvocation* invocation)
{
    const std::string_view method = method_name;
    if (method == "GetCapabilities") {
        // The null at the end is needed: the ^as format reads the array up to it.
        const char* capabilities[] = {"actions", "body", nullptr};
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
        return;
    }
    if (method == "GetServerInformation") {
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(ssss)", "test", "test", "1", "1.2"));
        return;
    }
    // What remains is CloseNotification, acknowledged with an empty reply. The notice stays in the
    // list, which is a record of what came and not of what is on show.
    if (method != "Notify") {
        g_dbus_method_invocation_return_value(invocation, nullptr);
        return;
    }
    Notice notice;
    const char* app_name = nullptr;
    const char* app_icon = nullptr;
    const char* summary = nullptr;
    const char* body = nullptr;
    GVariantIter* actions = nullptr;
    GVariant* hints = nullptr;
    gint32 timeout = 0;
    // The strings are borrowed from the parameters, while the iterator and the hints are new
    // references that are released below. The id being replaced goes straight into the notice.
    g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &app_name, &notice.replaces, &app_icon,
                  &summary, &body, &actions, &hints, &timeout);
    notice.app_name = app_name;
    notice.app_icon = app_icon;
    notice.summary = summary;
    notice.body = body;
    const char* action = nullptr;
    while (g_variant_iter_next(actions, "&s", &action)) {
        notice.actions.emplace_back(action);
    }
    g_variant_iter_free(actions);
    const char* entry = nullptr;
    if (g_variant_lookup(hints, "desktop-entry", "&s", &entry)) {
        // The text points into the hints, so it is copied before they are released.
        notice.desktop_entry = entry;
    }
    GVariantPtr image(g_variant_lookup_value(hints, "image-data", nullptr));
    // Only the presence of the hint is noted, whatever its type; the pixels are not kept.
    notice.image_data = image != nullptr;
    g_variant_unref(hints);
    {
        const std::lock_guard lock(mutex_);
        // Ids start at 1 because 0 in replaces means a new notice. Two new notices get 1 and 2; a
        // third that replaces 1 is answered with 1 again and leaves the counter at 3. It is still
        // appended, so the list then holds three entries.
        notice.id = notice.replaces != 0 ? notice.replaces : next_id_++;
        notices_.push_back(notice);
    }
    // Answered before a test that waits for the notice can click it: the application learns the
    // notice's id from this answer, as it does from a real server, long before any click.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", notice.id));
    changed_.notify_all();
}

void DesktopBus::heard(GDBusConnection*, const char*, const char*, const char*, const char* signal,
                       GVariant*, gpointer self)
{
    auto* desktop = static_cast<DesktopBus*>(self);
    {
        const std::lock_guard lock(desktop->mutex_);
        // Only the name is kept; signals of items and menus share one list, without their sender
        // or arguments.
        desktop->signals_.emplace_back(signal);
    }
    desktop->changed_.notify_all();
}

bool DesktopBus::own(std::string_view name)
{
    // The bus is told not to queue the request, so a name held by someone else gives a refusal at
    // once and not a place in line. The view is copied into a string because the format needs a
    // terminated text.
    const auto reply =
        call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
             g_variant_new("(su)", std::string(name).c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE));
    guint32 result = 0;
    if (reply) {
        g_variant_get(reply->get(), "(u)", &result);
    }
    // Asking for a name this connection already owns is answered with a different code, so a
    // second call returns false.
    return result == 1; // DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER
}

bool DesktopBus::release(std::string_view name)
{
    const auto reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                            "ReleaseName", g_variant_new("(s)", std::string(name).c_str()));
    guint32 result = 0;
    if (reply) {
        g_variant_get(reply->get(), "(u)", &result);
    }
    // False also when the name has no owner or belongs to another connection.
    return result == 1; // DBUS_RELEASE_NAME_REPLY_RELEASED
}

std::vector<std::string> DesktopBus::items() const
{
    // Returns a copy, so the caller can go through it while the bus thread appends more.
    const std::lock_guard lock(mutex_);
    return items_;
}

std::vector<DesktopBus::Notice> DesktopBus::notices() const
{
    const std::lock_guard lock(mutex_);
    return notices_;
}

std::vector<std::string> DesktopBus::signals() const
{
    const std::lock_guard lock(mutex_);
    return signals_;
}

bool DesktopBus::wait(const std::function<bool()>& done, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    // The condition is evaluated with the mutex held. It must therefore read the lists directly:
    // calling items(), notices() or signals() from it would lock the same mutex twice.
    return changed_.wait_for(lock, timeout, done);
}

bool DesktopBus::wait_for_items(std::size_t count, std::chrono::milliseconds timeout) const
{
    // Counts everything since construction, not what is new: to wait for one more after the first,
    // ask for 2. Returns at once if that many are already there.
    return wait([&] { return items_.size() >= count; }, timeout);
}

bool DesktopBus::wait_for_notices(std::size_t count, std::chrono::milliseconds timeout) const
{
    return wait([&] { return notices_.size() >= count; }, timeout);
}

bool DesktopBus::wait_for_signals(std::string_view name, std::size_t count,
                                  std::chrono::milliseconds timeout) const
{
    return wait(
        [&] { return static_cast<std::size_t>(std::ranges::count(signals_, name)) >= count; },
        timeout);
}

std::expected<GVariantPtr, std::string> DesktopBus::call(const std::string& service,
                                                         const char* path, const char* interface,
                                                         const char* method,
                                                         GVariant* parameters) const
{
    if (connection_ == nullptr) {
        if (parameters != nullptr) {
            // The caller hands over a floating reference, which the D-Bus call would have
            // consumed. With no call made, it is sunk and released here so that it does not leak.
            g_variant_unref(g_variant_ref_sink(parameters));
        }
        return std::unexpected(std::string("no session bus"));
    }
    GErrorPtr error;
    // Blocks only the calling thread, for at most 30 seconds. The bus thread goes on serving
    // meanwhile, so the application may call the watcher or the server while it works on its
    // answer.
    GVariantPtr reply(g_dbus_connection_call_sync(
        connection_, service.c_str(), path, interface, method, parameters, nullptr,
        G_DBUS_CALL_FLAGS_NONE, 30'000, nullptr, OutError(error)));
    if (!reply) {
        return std::unexpected(std::string(error ? error->message : "no reply"));
    }
    return reply;
}

std::expected<GVariantPtr, std::string> DesktopBus::property(const std::string& service,
                                                             const char* path,
                                                             const char* interface,
                                                             const char* name) const
{
    auto reply = call(service, path, "org.freedesktop.DBus.Properties", "Get",
                      g_variant_new("(ss)", interface, name));
    if (!reply) {
        return reply;
    }
    GVariant* value = nullptr;
    // The reply wraps the value in a variant. Unpacking gives a new reference to the inner value,
    // which outlives the reply and is owned by the returned pointer.
    g_variant_get(reply->get(), "(v)", &value);
    return GVariantPtr(value);
}

void DesktopBus::invoke_action(std::uint32_t id, std::string_view action) const
{
    // No destination is given, so the signal is broadcast to those subscribed to it. The server's
    // well-known name serves as the interface name as well. The id is not checked against the
    // notices received.
    g_dbus_connection_emit_signal(connection_, nullptr, notifications_path,
                                  std::string(notification_server).c_str(), "ActionInvoked",
                                  g_variant_new("(us)", id, std::string(action).c_str()), nullptr);
}

} // namespace tavrelle::testing
