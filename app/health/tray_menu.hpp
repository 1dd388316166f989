#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/health/tray_texts.hpp"

namespace tavrelle {

// What the tray icon and its menu ask the application to do.
enum class TrayCommand {
    ShowWindow,
    HideWindow,
    SyncNow,
    StartDaemon,
    StopDaemon,
    Quit,
};

// One entry of the tray menu, as a com.canonical.dbusmenu item: its id, its label (already
// written for dbusmenu, see dbusmenu_label), whether it can be clicked, whether it is a
// separator, and what clicking it does.
struct TrayMenuItem {
    int id = 0;
    std::string label;
    bool enabled = true;
    bool separator = false;
    std::optional<TrayCommand> command;

    friend bool operator==(const TrayMenuItem&, const TrayMenuItem&) = default;
};

// The id of the menu's root, which holds the items.
inline constexpr int tray_menu_root_id = 0;

// The tray menu: show the window, sync now (only while the daemon runs), start or stop the
// daemon (one item whose label and command follow the state), a separator, quit. Each item
// keeps its id whatever the state, so that a host holding an old layout still clicks what it
// showed.
std::vector<TrayMenuItem> tray_menu(bool daemon_running, const TrayTexts& texts);

// What a dbusmenu event on item `id` asks for: only "clicked" on an enabled item with a command.
std::optional<TrayCommand> menu_event_command(std::span<const TrayMenuItem> items, int id,
                                              std::string_view event);

// Activating the icon (a left click) hides the window when it is shown and in front (active),
// and otherwise brings it up: a window hidden, minimised or behind others comes to the front.
TrayCommand activation_command(bool window_in_front);

// `text` as a dbusmenu label, where "_" marks the access key: each one doubled to stand for
// itself.
std::string dbusmenu_label(std::string_view text);

// One property of a dbusmenu item: its name and a boolean or text value.
struct MenuProperty {
    std::string_view name;
    std::variant<bool, std::string> value;

    friend bool operator==(const MenuProperty&, const MenuProperty&) = default;
};

// An item of a dbusmenu layout with the items under it: what GetLayout answers, (ia{sv}av).
struct MenuNode {
    int id = 0;
    std::vector<MenuProperty> properties;
    std::vector<MenuNode> children;

    friend bool operator==(const MenuNode&, const MenuNode&) = default;
};

// The layout from item `parent` (tray_menu_root_id for the whole menu) down `depth` levels (-1
// for all, 0 for the item alone), each item with those of its properties named in `wanted`
// (all when it is empty); nullopt when no item has the id. The root says that its children make
// a submenu; an item has its label and whether it is enabled, a separator its type.
std::optional<MenuNode> dbusmenu_layout(std::span<const TrayMenuItem> items, int parent, int depth,
                                        std::span<const std::string> wanted);

// The items of `after` whose properties are not those of the item with the same id in `before`,
// each with all its properties: what ItemsPropertiesUpdated tells hosts, which do not all read
// the properties of items they already hold when the layout changes.
std::vector<MenuNode> updated_items(std::span<const TrayMenuItem> before,
                                    std::span<const TrayMenuItem> after);
// The menu's layout with its revision, which dbusmenu hosts compare to know when to ask again:
// it goes up each time the items change.
class TrayMenuLayout {
public:
    unsigned revision() const { return revision_; }
    const std::vector<TrayMenuItem>& items() const { return items_; }
    // Takes `items`; whether they differ from the ones held, and the revision went up.
    bool update(std::vector<TrayMenuItem> items);

private:
    unsigned revision_ = 1;
    std::vector<TrayMenuItem> items_;
};

} // namespace tavrelle
