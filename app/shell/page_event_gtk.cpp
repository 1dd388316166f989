/*
 * Runs a command's script in the page.
 */
#include "app/shell/page_event_gtk.hpp"

#include <string>

namespace tavrelle {

void send_page_command(WebKitWebView* view, PageCommand command)
{
    const std::string script = page_event_script(command);
    // The length is passed explicitly; with no callback, the script's result or error is dropped.
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
}

} // namespace tavrelle
