#pragma once

// The parts of a desktop that speak D-Bus with the application, played by the test on the
// session bus from a thread of its own: a panel's org.kde.StatusNotifierWatcher, which keeps
// the items that register, and a notification server, which keeps the notices it is sent. Calls
// to the application go out as a panel's host makes them. Run it inside a private session bus
// (dbus-run-session with session_bus.conf).
//
//   DesktopBus desktop;
//   desktop.own(status_notifier_watcher);             // the panel starts
//   desktop.wait_for_items(1, 90s);                   // the app put its icon up
//   desktop.call(desktop.items()[0], "/StatusNotifierItem", "org.kde.StatusNotifierItem",
//                "Activate", g_variant_new("(ii)", 0, 0));

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gio/gio.h>

#include "app/shell/glib_ptr.hpp"

namespace tavrelle::testing {

using GVariantPtr = GHandle<GVariant, g_variant_unref>;

inline constexpr std::string_view status_notifier_watcher = "org.kde.StatusNotifierWatcher";
inline constexpr std::string_view notification_server = "org.freedesktop.Notifications";

class DesktopBus {
public:
    // A notice as the server received it.
    struct Notice {
        std::uint32_t id = 0; // what the server answered
        std::string app_name;
        std::uint32_t replaces = 0;
        std::string app_icon;
        std::string summary;
        std::string body;
        std::vector<std::string> actions; // key, label, key, label, ...
        std::string desktop_entry;        // the hint
        bool image_data = false;          // whether the image-data hint came
    };

    // Connects on its own thread and serves the watcher and the server at their paths; it owns
    // neither name until told to.
    DesktopBus();
    DesktopBus(const DesktopBus&) = delete;
    DesktopBus& operator=(const DesktopBus&) = delete;
    ~DesktopBus();

    // Takes or gives up a well-known name, as a panel or a notification server starting or
    // ending does; whether the bus agreed.
    bool own(std::string_view name);
    bool release(std::string_view name);

    // The services that registered an item with the watcher, in order.
    std::vector<std::string> items() const;
    // The notices received, in order.
    std::vector<Notice> notices() const;
    // The names of the signals heard from items and their menus, in order.
    std::vector<std::string> signals() const;
    // Each waits until there are `count` in all; false when fewer came within `timeout`.
    bool wait_for_items(std::size_t count, std::chrono::milliseconds timeout) const;
    bool wait_for_notices(std::size_t count, std::chrono::milliseconds timeout) const;
    bool wait_for_signals(std::string_view name, std::size_t count,
                          std::chrono::milliseconds timeout) const;

    // Calls `method` of `service` and waits for the reply; the error's message if there is one.
    // `parameters` is taken (a floating reference).
    std::expected<GVariantPtr, std::string> call(const std::string& service, const char* path,
                                                 const char* interface, const char* method,
                                                 GVariant* parameters) const;
    // The value of a property, through org.freedesktop.DBus.Properties.Get.
    std::expected<GVariantPtr, std::string> property(const std::string& service, const char* path,
                                                     const char* interface, const char* name) const;
    // The server says the user invoked `action` on notice `id`, as a click on it does.
    void invoke_action(std::uint32_t id, std::string_view action) const;

private:
    void run();
    void serve_watcher(GVariant* parameters, GDBusMethodInvocation* invocation);
    void serve_notifications(const char* method, GVariant* parameters,
                             GDBusMethodInvocation* invocation);
    static void method_call(GDBusConnection*, const char*, const char*, const char* interface,
                            const char* method, GVariant* parameters,
                            GDBusMethodInvocation* invocation, gpointer self);
    static void heard(GDBusConnection*, const char*, const char*, const char*, const char* signal,
                      GVariant*, gpointer self);
    bool wait(const std::function<bool()>& done, std::chrono::milliseconds timeout) const;

    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* connection_ = nullptr;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool ready_ = false;
    std::uint32_t next_id_ = 1;
    std::vector<std::string> items_;
    std::vector<Notice> notices_;
    std::vector<std::string> signals_;
    std::thread thread_;
};

} // namespace tavrelle::testing
