/*
 * Maps the daemon's state to a close action and builds the fixed notice; nothing is hidden, ended
 * or shown here.
 */
#include "app/desktop/close_policy.hpp"

namespace tavrelle {

CloseAction close_action(bool daemon_running)
{
    return daemon_running ? CloseAction::hide : CloseAction::end;
}

DesktopNotice background_notice()
{
    return {.tag = "background",
            .title = "配方仍在后台同步",
            .body = "窗口已关闭，守护进程继续按时同步。再次打开桌面助手可回到窗口；"
                    "在菜单中选择退出可停止同步。"};
}

} // namespace tavrelle
