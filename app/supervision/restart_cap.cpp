/*
 * Keeps the times of recent restarts in a sliding window and turns the verdict on each new one
 * into an address and an optional notice. Passing the rule's count sets a holding flag, which only
 * started_by_hand clears.
 */
#include "app/supervision/restart_cap.hpp"

#include <utility>

namespace tavrelle {

RestartCap::RestartCap(Clock clock, RestartRule rule)
    : clock_(std::move(clock))
    , rule_(rule)
{
}

RestartVerdict RestartCap::page_ended()
{
    if (holding_) {
        return RestartVerdict::hold;
    }
    const auto now = clock_();
    // Times are added in clock order, so the oldest is in front; one exactly `within` old is
    // dropped.
    while (!recent_.empty() && now - recent_.front() >= rule_.within) {
        recent_.pop_front();
    }
    recent_.push_back(now);
    // With 3 restarts in 10 minutes, ends at minutes 0, 1 and 2 resume and one at minute 3 holds.
    if (recent_.size() <= rule_.restarts) {
        return RestartVerdict::resume;
    }
    holding_ = true;
    recent_.clear();
    return RestartVerdict::hold_and_tell;
}

void RestartCap::started_by_hand()
{
    holding_ = false;
    recent_.clear();
}

DesktopNotice restarts_held_notice()
{
    // One tag, so that a notice left from an earlier hold is replaced rather than joined.
    return {.tag = "page-restarts",
            .title = "页面反复意外退出，已停止自动同步",
            .body = "打开桌面助手查看运行日志，确认云端正常后点击“启动守护进程”"};
}

PageRestart next_page_load(RestartCap& cap, std::string_view start_url, PageEnd why)
{
    const RestartVerdict verdict = cap.page_ended();
    PageRestart restart{.url = restart_url(start_url, why,
                                           verdict == RestartVerdict::resume ? PageResume::resume
                                                                             : PageResume::hold),
                        .notice = std::nullopt};
    // Both holding verdicts load the page the same way; only the first brings the notice.
    if (verdict == RestartVerdict::hold_and_tell) {
        restart.notice = restarts_held_notice();
    }
    return restart;
}

} // namespace tavrelle
