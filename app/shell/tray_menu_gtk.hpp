#pragma once

#include <functional>
#include <vector>

#include <gio/gio.h>

#include "app/health/tray_menu.hpp"

namespace tavrelle {

// The tray icon's menu on the session bus: a com.canonical.dbusmenu object at tray_menu_path,
// which panels read and click through. It shows the items it is given and tells hosts when they
// change; a click runs `run` with the item's command.
class TrayMenuObject {
public:
    // Registers the object on `connection`; without success it stays off the bus.
    TrayMenuObject(GDBusConnection* connection, std::function<void(TrayCommand)> run);
    TrayMenuObject(const TrayMenuObject&) = delete;
    TrayMenuObject& operator=(const TrayMenuObject&) = delete;
    ~TrayMenuObject();

    // Shows `items`; hosts hear of a change through LayoutUpdated.
    void show(std::vector<TrayMenuItem> items);

private:
    static void method_call(GDBusConnection*, const char*, const char*, const char*,
                            const char* method, GVariant* parameters,
                            GDBusMethodInvocation* invocation, gpointer self);
    static GVariant* get_property(GDBusConnection*, const char*, const char*, const char*,
                                  const char* name, GError**, gpointer self);
    // Answers a call; the commands its clicks ask for, to run once it is answered.
    std::vector<TrayCommand> answer(const char* method, GVariant* parameters,
                                    GDBusMethodInvocation* invocation);

    GDBusConnection* connection_;
    std::function<void(TrayCommand)> run_;
    TrayMenuLayout layout_;
    guint registration_ = 0;
};

} // namespace tavrelle
