#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string>

#include "app/desktop/desktop_services.hpp"
#include "app/health/notice_texts.hpp"
#include "app/health/platforms.hpp"

namespace tavrelle {

using WallTime = std::chrono::system_clock::time_point;

// What the tray shows at a glance.
enum class SyncState {
    Stopped, // the page's daemon does not run
    Syncing, // it runs and no platform fails
    Failing, // it runs and at least one platform's last sync failed
};

// One platform's sync as the native side remembers it.
struct PlatformHealth {
    // Since when its syncs fail, or nullopt while the last one succeeded (or none came yet).
    std::optional<WallTime> failing_since;
    std::optional<WallTime> last_success;
    // The short reason of the latest failure (failure_reason), while it fails.
    std::string reason;
};

// What closing the main window does: hide it instead of ending the application, and the notice
// to raise about that, if any.
struct CloseVerdict {
    bool hide = false;
    std::optional<DesktopNotice> notice;
};

// The health of syncing, kept on the native side for as long as the application runs, so that a
// page loaded again (a crash, a reload) reporting the same failures is a repeat and not news.
// It decides what the desktop says: one notice per incident (the platforms that start failing
// in one sync), one when they recover, nothing for a repeat; the texts are plain, of bounded
// length, in the words of its NoticeTexts, platforms named as users know them.
class SyncHealth {
public:
    explicit SyncHealth(NoticeTexts texts);

    // Takes the outcome of one sync at `now`; the notice it calls for, or nullopt. Platforms
    // the report does not name, or names twice, keep what they had (the first entry counts).
    std::optional<DesktopNotice> report(const SyncReport& report, WallTime now);

    void set_daemon_running(bool running) { daemon_running_ = running; }
    bool daemon_running() const { return daemon_running_; }

    SyncState state() const;
    // In the order of `platforms`.
    const std::array<PlatformHealth, platforms.size()>& platform_health() const { return health_; }
    // The name users know the platform at `index` of `platforms` by.
    const std::string& platform_name(std::size_t index) const
    {
        return texts_.platform_names[index];
    }

    // The main window is being closed. While the daemon runs the window hides and the daemon
    // keeps syncing; the first time in a run a notice says so, and where to find the window
    // again (the tray icon, when `tray_shown`). Otherwise the window closes as any other.
    CloseVerdict window_closed(bool tray_shown);

private:
    NoticeTexts texts_;
    std::array<PlatformHealth, platforms.size()> health_{};
    bool daemon_running_ = false;
    bool told_about_background_ = false;
};

// The tag every sync notice carries, so that the newest replaces the one before it.
inline constexpr std::string_view sync_notice_tag = "sync";
// The longest title and body of a notice, in code points: notification servers cut or wrap
// longer ones, each differently. A title has room for the longest English format and the longest
// reason (failure_reason_limit), so that only a reason's own cut can shorten it: at 64, a 5xx
// lost its status ("The cloud's service failed (HTTP 50…").
inline constexpr std::size_t notice_title_limit = 96;
inline constexpr std::size_t notice_body_limit = 240;

} // namespace tavrelle
