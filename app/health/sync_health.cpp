#include "app/health/sync_health.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "app/health/failure_reason.hpp"
#include "app/health/plain_text.hpp"

namespace tavrelle {
namespace {

using Indices = std::vector<std::size_t>;

// The platforms' names as a Chinese list: "抖音、小红书、视频号".
std::string names_of(const Indices& indices)
{
    std::string names;
    for (const std::size_t i : indices) {
        if (!names.empty()) {
            names += "、";
        }
        names += platforms[i].name;
    }
    return names;
}

std::string count_of(const Indices& indices)
{
    return std::to_string(indices.size()) + " 个平台";
}

DesktopNotice sync_notice(std::string title, std::string body)
{
    return {std::string(sync_notice_tag), cut_to_characters(title, notice_title_limit),
            cut_to_characters(body, notice_body_limit)};
}

// Platforms that began to fail in one sync: one notice for all of them, with what else changed.
DesktopNotice failure_notice(const std::array<PlatformHealth, platforms.size()>& health,
                             const Indices& failing, const Indices& recovered,
                             const Indices& still_failing)
{
    const std::string& first_reason = health[failing.front()].reason;
    const bool one_reason = std::ranges::all_of(
        failing, [&](std::size_t i) { return health[i].reason == first_reason; });
    std::string title;
    std::string body;
    if (failing.size() == 1) {
        title = std::string(platforms[failing.front()].name) + "同步失败：" + first_reason;
    } else if (one_reason) {
        title = count_of(failing) + "同步失败：" + first_reason;
        body = names_of(failing) + "。";
    } else {
        title = count_of(failing) + "同步失败";
        for (const std::size_t i : failing) {
            body += std::string(body.empty() ? "" : "；") + std::string(platforms[i].name) + "：" +
                health[i].reason;
        }
        body += "。";
    }
    if (!recovered.empty()) {
        body += names_of(recovered) + "已恢复。";
    }
    if (!still_failing.empty()) {
        body += names_of(still_failing) + "仍未恢复。";
    }
    body += "已保留现有配方，下次同步时自动重试。";
    return sync_notice(std::move(title), std::move(body));
}

DesktopNotice recovery_notice(const Indices& recovered, const Indices& still_failing)
{
    std::string title = recovered.size() == 1
        ? std::string(platforms[recovered.front()].name) + "已恢复同步"
        : count_of(recovered) + "已恢复同步";
    std::string body = recovered.size() == 1 ? "" : names_of(recovered) + "。";
    body += still_failing.empty() ? "所有平台同步正常。" : names_of(still_failing) + "仍未恢复。";
    return sync_notice(std::move(title), std::move(body));
}

} // namespace

std::optional<DesktopNotice> SyncHealth::report(const SyncReport& report, WallTime now)
{
    std::array<const PlatformSync*, platforms.size()> outcomes{};
    for (const PlatformSync& outcome : report.platforms) {
        const auto index = platform_index(outcome.platform);
        if (index && outcomes[*index] == nullptr) {
            outcomes[*index] = &outcome;
        }
    }
    // In the platforms' own order, whatever the report's, so that a notice names them as the
    // page's table does.
    Indices began_failing;
    Indices recovered;
    for (std::size_t i = 0; i < platforms.size(); ++i) {
        const PlatformSync* outcome = outcomes[i];
        if (outcome == nullptr) {
            continue;
        }
        PlatformHealth& health = health_[i];
        if (outcome->ok) {
            health.last_success = now;
            if (health.failing_since) {
                recovered.push_back(i);
            }
            health.failing_since.reset();
            health.reason.clear();
            continue;
        }
        health.reason = failure_reason(outcome->reason);
        if (!health.failing_since) {
            health.failing_since = now;
            began_failing.push_back(i);
        }
    }
    Indices still_failing;
    for (std::size_t i = 0; i < health_.size(); ++i) {
        if (health_[i].failing_since &&
            std::ranges::find(began_failing, i) == began_failing.end()) {
            still_failing.push_back(i);
        }
    }
    if (!began_failing.empty()) {
        return failure_notice(health_, began_failing, recovered, still_failing);
    }
    if (!recovered.empty()) {
        return recovery_notice(recovered, still_failing);
    }
    return std::nullopt;
}

SyncState SyncHealth::state() const
{
    if (!daemon_running_) {
        return SyncState::Stopped;
    }
    const bool failing = std::ranges::any_of(
        health_, [](const PlatformHealth& health) { return health.failing_since.has_value(); });
    return failing ? SyncState::Failing : SyncState::Syncing;
}

CloseVerdict SyncHealth::window_closed(bool tray_shown)
{
    if (!daemon_running_) {
        return {};
    }
    CloseVerdict verdict{.hide = true, .notice = std::nullopt};
    if (!told_about_background_) {
        told_about_background_ = true;
        verdict.notice = DesktopNotice{
            .tag = "background",
            .title = "配方仍在后台同步",
            .body = tray_shown ? "窗口已关闭，守护进程继续按时同步。点击托盘图标可回到窗口；在托盘"
                                 "菜单中选择退出可停止同步。"
                               : "窗口已关闭，守护进程继续按时同步。再次打开桌面助手可回到窗口；在"
                                 "菜单中选择退出可停止同步。",
        };
    }
    return verdict;
}

} // namespace tavrelle
