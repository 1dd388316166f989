/*
 * Turns the sync's health into what the tray icon shows: a status, an icon and a tooltip with
 * times in local time. status_item_properties works out a complete set of properties from its
 * arguments alone and keeps nothing between calls; changed_signals compares two such sets, so a
 * caller holds on to the last one to learn what to announce. The health's state picks both the
 * icon and the tooltip's wording, and clock_text writes the times in it.
 */
#include "app/health/status_item.hpp"

#include <ctime>
#include <optional>

#include "app/health/plain_text.hpp"
#include "app/texts/filled.hpp"

namespace tavrelle {
namespace {

// A panel's tooltip has room for a few short lines.
constexpr std::size_t tooltip_limit = 400;

// localtime_r fills a buffer of our own, where localtime would share a static one; clock_text
// needs two results side by side.
std::tm local_time(WallTime when)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}

// Clamping below zero and taking the remainder keep both characters digits: 7 gives "07", 123
// gives "23".
std::string two_digits(int value)
{
    const int clamped = value < 0 ? 0 : value % 100;
    return {static_cast<char>('0' + clamped / 10), static_cast<char>('0' + clamped % 10)};
}

// The newest success among the platforms, or nullopt when none has succeeded yet; the tooltip then
// falls back to `running`, which needs no time.
std::optional<WallTime> latest_success(const SyncHealth& health)
{
    std::optional<WallTime> latest;
    for (const PlatformHealth& platform : health.platform_health()) {
        if (platform.last_success && (!latest || *platform.last_success > *latest)) {
            latest = platform.last_success;
        }
    }
    return latest;
}

std::string tooltip_text(const SyncHealth& health, const TrayTexts& texts, WallTime now)
{
    switch (health.state()) {
    case SyncState::Stopped:
        return texts.stopped;
    case SyncState::Syncing: {
        const auto latest = latest_success(health);
        return latest ? filled(texts.in_step, {{"time", clock_text(*latest, now)}}) : texts.running;
    }
    case SyncState::Failing:
        break;
    }
    // The platforms' lines are gathered first because the heading needs their count. Each starts
    // with a line break, so they attach straight to the heading.
    std::string lines;
    std::size_t count = 0;
    for (std::size_t i = 0; i < platforms.size(); ++i) {
        const PlatformHealth& platform = health.platform_health()[i];
        if (!platform.failing_since) {
            continue;
        }
        ++count;
        const std::string_view name = health.platform_name(i);
        lines += "\n";
        lines += platform.last_success
            ? filled(texts.failing_since_success,
                     {{"platform", name},
                      {"reason", platform.reason},
                      {"time", clock_text(*platform.last_success, now)}})
            : filled(texts.failing_never_synced, {{"platform", name}, {"reason", platform.reason}});
    }
    // The heading comes first, so tooltip_limit cuts into the last platforms' lines and not the
    // count.
    return filled(texts.failing, {{"count", std::to_string(count)}}) + lines;
}

} // namespace

std::string clock_text(WallTime when, WallTime now)
{
    const std::tm local = local_time(when);
    const std::tm today = local_time(now);
    std::string text = two_digits(local.tm_hour) + ":" + two_digits(local.tm_min);
    // The day of the year alone would match the same day of another year, so the year is compared
    // too.
    if (local.tm_year != today.tm_year || local.tm_yday != today.tm_yday) {
        text = two_digits(local.tm_mon + 1) + "-" + two_digits(local.tm_mday) + " " + text;
    }
    return text;
}

StatusItemProperties status_item_properties(std::string_view app_id, const SyncHealth& health,
                                            const TrayTexts& texts, const TrayIcon& icon,
                                            WallTime now)
{
    StatusItemProperties item;
    item.id = std::string(app_id);
    item.title = texts.title;
    item.menu_path = std::string(tray_menu_path);
    item.tooltip_title = texts.title;
    // Its parts are plain already: the catalogue's words, the platforms' names, kept reasons.
    item.tooltip_text = cut_to_characters(tooltip_text(health, texts, now), tooltip_limit);
    const bool has_pixels = !icon.pixmap.argb.empty();
    switch (health.state()) {
    case SyncState::Stopped:
        item.status = "Active";
        if (has_pixels) {
            // icon_name stays empty here: a host that prefers a name to pixels would show the
            // plain icon instead of the grey one.
            item.icon_pixmaps = {stopped_pixmap(icon.pixmap)};
        } else {
            item.icon_name = icon.name;
        }
        break;
    case SyncState::Syncing:
        item.status = "Active";
        item.icon_name = icon.name;
        if (has_pixels) {
            item.icon_pixmaps = {icon.pixmap};
        }
        break;
    case SyncState::Failing:
        item.status = "NeedsAttention";
        if (has_pixels) {
            item.icon_pixmaps = {failing_pixmap(icon.pixmap)};
            // Both icons carry the dot, so a host that goes on showing the ordinary icon shows the
            // failure too.
            item.attention_pixmaps = item.icon_pixmaps;
        } else {
            item.icon_name = icon.name;
            item.attention_icon_name = "dialog-warning";
        }
        break;
    }
    return item;
}

std::vector<std::string_view> changed_signals(const StatusItemProperties& before,
                                              const StatusItemProperties& after)
{
    std::vector<std::string_view> signals;
    if (before.title != after.title) {
        signals.push_back("NewTitle");
    }
    if (before.icon_name != after.icon_name || before.icon_pixmaps != after.icon_pixmaps) {
        signals.push_back("NewIcon");
    }
    if (before.attention_icon_name != after.attention_icon_name ||
        before.attention_pixmaps != after.attention_pixmaps) {
        signals.push_back("NewAttentionIcon");
    }
    // The tooltip carries the icon as well as its texts, so a new icon alone also calls for this
    // signal.
    if (before.tooltip_title != after.tooltip_title || before.tooltip_text != after.tooltip_text ||
        before.icon_name != after.icon_name || before.icon_pixmaps != after.icon_pixmaps) {
        signals.push_back("NewToolTip");
    }
    if (before.status != after.status) {
        signals.push_back("NewStatus");
    }
    return signals;
}

} // namespace tavrelle
