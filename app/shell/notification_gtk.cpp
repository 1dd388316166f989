#include "app/shell/notification_gtk.hpp"

#include <gio/gio.h>

#include "app/shell/glib_ptr.hpp"

namespace tavrelle {

void send_desktop_notice(const DesktopNotice& notice)
{
    GApplication* application = g_application_get_default();
    if (application == nullptr) {
        return;
    }
    const auto notification = adopt(g_notification_new(notice.title.c_str()));
    if (!notice.body.empty()) {
        g_notification_set_body(notification.get(), notice.body.c_str());
    }
    g_application_send_notification(application, notice.tag.empty() ? nullptr : notice.tag.c_str(),
                                    notification.get());
}

} // namespace tavrelle
