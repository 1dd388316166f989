#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/health/sync_health.hpp"
#include "app/health/tray_pixmap.hpp"
#include "app/health/tray_texts.hpp"

namespace tavrelle {

// The application's icon as the tray may take it: its name in the desktop's icon theme, empty
// when the theme does not have it (a build tree, a copy not installed), and its pixels.
struct TrayIcon {
    std::string name;
    Pixmap pixmap;
};

// The properties of our org.kde.StatusNotifierItem object, as plain values; the shell puts each
// on the bus under the name in its comment, with the type in brackets.
struct StatusItemProperties {
    std::string category = "ApplicationStatus"; // Category (s)
    std::string id;                             // Id (s)
    std::string title;                          // Title (s)
    std::string status;                         // Status (s): Active or NeedsAttention
    std::string icon_name;                      // IconName (s)
    std::vector<Pixmap> icon_pixmaps;           // IconPixmap (a(iiay))
    std::string attention_icon_name;            // AttentionIconName (s)
    std::vector<Pixmap> attention_pixmaps;      // AttentionIconPixmap (a(iiay))
    std::string tooltip_title;                  // ToolTip (sa(iiay)ss): the icon, then these
    std::string tooltip_text;
    bool item_is_menu = false; // ItemIsMenu (b): a click activates
    std::string menu_path;     // Menu (o)

    friend bool operator==(const StatusItemProperties&, const StatusItemProperties&) = default;
};

// The object path of the item and of its menu, where hosts look for them.
inline constexpr std::string_view status_item_path = "/StatusNotifierItem";
inline constexpr std::string_view tray_menu_path = "/MenuBar";

// The item for `health` at `now`: the icon follows the state (grey while the daemon is stopped,
// the application's icon while it syncs fine, with a red dot and asking for attention while a
// platform fails; the themed name only for the plain icon, which hosts prefer to pixels), and
// the tooltip says the state in words, with the failing platforms, their reasons and when each
// last succeeded, in local time. `app_id` is the item's Id.
StatusItemProperties status_item_properties(std::string_view app_id, const SyncHealth& health,
                                            const TrayTexts& texts, const TrayIcon& icon,
                                            WallTime now);

// The signals that tell hosts which properties changed from `before` to `after`: NewTitle,
// NewIcon, NewAttentionIcon, NewToolTip and NewStatus, in that order.
std::vector<std::string_view> changed_signals(const StatusItemProperties& before,
                                              const StatusItemProperties& after);

// `when` in local time, as short as it reads unmistakably on the day `now`: "09:58" on the same
// day, "12-15 09:58" on another.
std::string clock_text(WallTime when, WallTime now);

} // namespace tavrelle
