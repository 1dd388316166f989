#include "app/shell/notice_texts_gtk.hpp"

#include <glib/gi18n.h>

#include <cstddef>

namespace tavrelle {

NoticeTexts notice_texts()
{
    PlatformNames names;
    for (std::size_t i = 0; i < platforms.size(); ++i) {
        // Each name is a literal marked translatable, which ends in a NUL.
        names[i] = _(platforms[i].name.data());
    }
    return {
        .platform_names = names,
        .reasons =
            {
                .unreachable = _("Cannot reach the cloud"),
                .untrusted_certificate = _("The cloud's certificate is not trusted"),
                .timed_out = _("The request timed out"),
                .aborted = _("The request was aborted"),
                .unreadable_reply = _("The cloud's reply cannot be read"),
                .bundle_refused = _("The cloud's recipe bundle failed its check"),
                .token_refused = _("Token refused (HTTP {status})"),
                .no_recipe_endpoint = _("The cloud has no recipe endpoint (HTTP {status})"),
                .cloud_timed_out = _("The cloud answered too late (HTTP {status})"),
                .too_many_requests = _("Too many requests (HTTP {status})"),
                .cloud_failed = _("The cloud's service failed (HTTP {status})"),
                .unexpected_status = _("Unexpected answer from the cloud (HTTP {status})"),
                .other = _("Other error: {text}"),
                .unknown = _("Unknown reason"),
            },
        // Between the names of platforms in a list.
        .list_separator = _(", "),
        // Between platforms each named with why it fails.
        .reason_separator = _("; "),
        // Two sentences of a notice one after the other: a language written without blanks
        // between its sentences leaves the blank out.
        .sentences = _("{before} {after}"),
        .one_failing = _("{platform} failed to sync: {reason}"),
        .many_failing_for = _("{count} platforms failed to sync: {reason}"),
        .many_failing = _("{count} platforms failed to sync"),
        .platform_reason = _("{platform}: {reason}"),
        // A list of platforms, or of platforms with their reasons, as a sentence.
        .listed = _("{platforms}."),
        .recovered_too = _("Recovered: {platforms}."),
        .still_failing = _("Still failing: {platforms}."),
        .recipes_kept = _("The recipes already kept stay in use; the next sync tries again."),
        .one_recovered = _("{platform} is syncing again"),
        .many_recovered = _("{count} platforms are syncing again"),
        .all_syncing = _("All platforms are syncing normally."),
        .background_title = _("Recipes are still syncing in the background"),
        .background_tray =
            _("The window is closed and the daemon keeps syncing on schedule. Click the tray icon "
              "to return to the window; choose Quit in the tray menu to stop syncing."),
        .background_no_tray =
            _("The window is closed and the daemon keeps syncing on schedule. Open the desktop "
              "assistant again to return to the window; choose Quit in the menu to stop "
              "syncing."),
    };
}

} // namespace tavrelle
