// The words of the sync's health as a Chinese user reads them: what po/zh_CN.po makes of the
// shell's texts, which the window tests check against the compiled catalogue.
#pragma once

#include "app/health/notice_texts.hpp"

namespace tavrelle::testing {

// The words in braces are placeholders filled in when a text is used, so they must keep their
// spelling. With 抖音 for {platform} and 请求超时 for {reason}, one_failing reads 抖音同步失败：请求超时. The
// template in sentences joins its two parts without a blank, as Chinese needs none after a full
// stop.
inline NoticeTexts chinese_notice_texts()
{
    // Designated initializers must follow the order in which the fields are declared. The platform
    // names carry no keys and are matched by position: douyin, xiaohongshu, channels, bilibili.
    // Swapping two of them would put the wrong name in notices and tooltips.
    return {
        .platform_names = {"抖音", "小红书", "视频号", "哔哩哔哩"},
        .reasons =
            {
                .unreachable = "无法连接云端",
                .untrusted_certificate = "云端证书不受信任",
                .timed_out = "请求超时",
                .aborted = "请求被中止",
                .unreadable_reply = "云端答复无法解析",
                .bundle_refused = "云端配方包未通过校验",
                .token_refused = "令牌被拒绝（HTTP {status}）",
                .no_recipe_endpoint = "云端没有配方接口（HTTP {status}）",
                .cloud_timed_out = "云端响应超时（HTTP {status}）",
                .too_many_requests = "请求过于频繁（HTTP {status}）",
                .cloud_failed = "云端服务出错（HTTP {status}）",
                .unexpected_status = "云端答复异常（HTTP {status}）",
                .other = "其他错误：{text}",
                .unknown = "未知原因",
            },
        .list_separator = "、",
        .reason_separator = "；",
        .sentences = "{before}{after}",
        .one_failing = "{platform}同步失败：{reason}",
        .many_failing_for = "{count} 个平台同步失败：{reason}",
        .many_failing = "{count} 个平台同步失败",
        .platform_reason = "{platform}：{reason}",
        .listed = "{platforms}。",
        .recovered_too = "{platforms}已恢复。",
        .still_failing = "{platforms}仍未恢复。",
        .recipes_kept = "已保留现有配方，下次同步时自动重试。",
        .one_recovered = "{platform}已恢复同步",
        .many_recovered = "{count} 个平台已恢复同步",
        .all_syncing = "所有平台同步正常。",
        .background_title = "配方仍在后台同步",
        .background_tray = "窗口已关闭，守护进程继续按时同步。点击托盘图标可回到窗口；在托盘菜单中"
                           "选择退出可停止同步。",
        .background_no_tray = "窗口已关闭，守护进程继续按时同步。再次打开桌面助手可回到窗口；在菜"
                              "单中选择退出可停止同步。",
    };
}

} // namespace tavrelle::testing
