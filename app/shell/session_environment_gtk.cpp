#include "app/shell/session_environment_gtk.hpp"

#include <mutex>
#include <string_view>

#include <glib.h>

#include "app/startup/session_environment.hpp"

namespace tavrelle {
namespace {

std::string_view field_text(const GLogField& field)
{
    if (field.value == nullptr) {
        return {};
    }
    const auto* text = static_cast<const char*>(field.value);
    return field.length < 0 ? std::string_view(text)
                            : std::string_view(text, static_cast<std::size_t>(field.length));
}

// GtkApplication logs this when it cannot reach the session bus, whatever the reason (no
// DBUS_SESSION_BUS_ADDRESS and no dbus-launch, or an address where no bus listens).
bool is_missing_session_bus_notice(const GLogField* fields, gsize count)
{
    bool from_gtk = false;
    bool about_the_bus = false;
    for (gsize i = 0; i < count; ++i) {
        const std::string_view key(fields[i].key);
        if (key == "GLIB_DOMAIN") {
            from_gtk = field_text(fields[i]) == "Gtk";
        } else if (key == "MESSAGE") {
            about_the_bus = field_text(fields[i]).starts_with("Unable to acquire session bus");
        }
    }
    return from_gtk && about_the_bus;
}

GLogWriterOutput write_log(GLogLevelFlags level, const GLogField* fields, gsize count,
                           gpointer user_data)
{
    if ((level & G_LOG_LEVEL_WARNING) != 0 && is_missing_session_bus_notice(fields, count)) {
        return G_LOG_WRITER_HANDLED;
    }
    return g_log_writer_default(level, fields, count, user_data);
}

} // namespace

void quiet_missing_session_bus()
{
    // GLib takes a writer once per process, and aborts on a second one.
    static std::once_flag installed;
    std::call_once(installed, [] { g_log_set_writer_func(write_log, nullptr, nullptr); });
}

void forget_unreachable_session_bus()
{
    // Unset rather than emptied: GLib then looks where a bus of this login would be
    // ($XDG_RUNTIME_DIR/bus) and else goes without, and WebKit's web process, which warns about
    // an empty address, stays quiet.
    const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && !session_bus_reachable(address)) {
        g_unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
}

} // namespace tavrelle
