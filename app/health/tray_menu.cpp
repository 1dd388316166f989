/*
 * Builds the tray's menu, turns a host's clicks into commands and lays the items out as dbusmenu
 * nodes. Ids tie these together: tray_menu gives each entry a fixed id, menu_event_command and
 * dbusmenu_layout find entries by it, and updated_items pairs old entries with new ones through
 * it. TrayMenuLayout keeps the latest items with a revision that moves only when they change.
 */
#include "app/health/tray_menu.hpp"

#include <algorithm>
#include <utility>

namespace tavrelle {

std::vector<TrayMenuItem> tray_menu(bool daemon_running, const TrayTexts& texts)
{
    const auto item = [](int id, std::string_view label, bool enabled, TrayCommand command) {
        return TrayMenuItem{id, dbusmenu_label(label), enabled, false, command};
    };
    // The daemon's state changes entries but not their number or order: id 3 stays in place and
    // swaps label and command, so a host can update the item it kept.
    return {
        item(1, texts.show_window, true, TrayCommand::ShowWindow),
        item(2, texts.sync_now, daemon_running, TrayCommand::SyncNow),
        daemon_running ? item(3, texts.stop_daemon, true, TrayCommand::StopDaemon)
                       : item(3, texts.start_daemon, true, TrayCommand::StartDaemon),
        TrayMenuItem{4, "", true, true, std::nullopt},
        item(5, texts.quit, true, TrayCommand::Quit),
    };
}

std::optional<TrayCommand> menu_event_command(std::span<const TrayMenuItem> items, int id,
                                              std::string_view event)
{
    if (event != "clicked") {
        return std::nullopt;
    }
    const auto item =
        std::ranges::find_if(items, [id](const TrayMenuItem& entry) { return entry.id == id; });
    // The end check must come first, before `item` is read. A disabled item gives no command even
    // if a host reports a click on it.
    if (item == items.end() || !item->enabled || item->separator) {
        return std::nullopt;
    }
    return item->command;
}

TrayCommand activation_command(bool window_in_front)
{
    return window_in_front ? TrayCommand::HideWindow : TrayCommand::ShowWindow;
}

std::string dbusmenu_label(std::string_view text)
{
    std::string label;
    for (const char c : text) {
        // dbusmenu takes a single "_" as the mark of an access key and "__" as an underscore, so
        // "a_b" becomes "a__b".
        if (c == '_') {
            label += '_';
        }
        label += c;
    }
    return label;
}

namespace {

std::vector<MenuProperty> wanted_of(std::vector<MenuProperty> properties,
                                    std::span<const std::string> wanted)
{
    // An empty list of names asks for every property.
    if (wanted.empty()) {
        return properties;
    }
    std::erase_if(properties, [wanted](const MenuProperty& property) {
        return std::ranges::none_of(wanted,
                                    [&](const std::string& name) { return name == property.name; });
    });
    return properties;
}

std::vector<MenuProperty> item_properties(const TrayMenuItem& item)
{
    if (item.separator) {
        return {{"type", std::string("separator")}};
    }
    // "enabled" even when it is dbusmenu's default: a host that kept an item hears the change
    // back as an update, which every host applies, rather than as a removed property.
    return {{"label", item.label}, {"enabled", item.enabled}};
}

} // namespace

std::optional<MenuNode> dbusmenu_layout(std::span<const TrayMenuItem> items, int parent, int depth,
                                        std::span<const std::string> wanted)
{
    // Any id but the root's stands for an entry, which has no children whatever the depth.
    if (parent != tray_menu_root_id) {
        const auto item = std::ranges::find_if(
            items, [parent](const TrayMenuItem& entry) { return entry.id == parent; });
        if (item == items.end()) {
            return std::nullopt;
        }
        return MenuNode{item->id, wanted_of(item_properties(*item), wanted), {}};
    }
    MenuNode root{
        tray_menu_root_id, wanted_of({{"children-display", std::string("submenu")}}, wanted), {}};
    // Depth 0 asks for the root alone. As the menu has one level, 1 and -1, dbusmenu's value for
    // no limit, give the same layout.
    if (depth != 0) {
        for (const TrayMenuItem& item : items) {
            root.children.push_back({item.id, wanted_of(item_properties(item), wanted), {}});
        }
    }
    return root;
}

std::vector<MenuNode> updated_items(std::span<const TrayMenuItem> before,
                                    std::span<const TrayMenuItem> after)
{
    std::vector<MenuNode> updated;
    for (const TrayMenuItem& item : after) {
        const auto old = std::ranges::find_if(
            before, [&](const TrayMenuItem& entry) { return entry.id == item.id; });
        // Compares what a host is shown, not the commands. When the daemon stops, item 2 becomes
        // disabled and is sent again, while item 1 stays the same and is left out.
        if (old == before.end() || item_properties(*old) != item_properties(item)) {
            updated.push_back({item.id, item_properties(item), {}});
        }
    }
    return updated;
}

bool TrayMenuLayout::update(std::vector<TrayMenuItem> items)
{
    if (items == items_) {
        return false;
    }
    items_ = std::move(items);
    ++revision_;
    return true;
}

} // namespace tavrelle
