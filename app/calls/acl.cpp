/*
 * Routes a page call by name and turns what comes of it into a RoutedCall, a reply paired with who
 * settled it. Both route_call overloads test the name against the shell's list first and ask the
 * handler afterwards. They differ in how they treat a Deferred outcome: one answers with an error,
 * the other starts it and passes its answer on through command_reply.
 */
#include "app/calls/acl.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace tavrelle {
namespace {

// A few commands of every group the shell offers; enough that a page trying any of the usual
// ones is refused rather than told the command does not exist.
constexpr auto builtin_commands = std::to_array<std::string_view>({
    "plugin:window|create",
    "plugin:window|get_all_windows",
    "plugin:window|close",
    "plugin:window|destroy",
    "plugin:window|set_title",
    "plugin:window|set_size",
    "plugin:window|maximize",
    "plugin:window|minimize",
    "plugin:window|show",
    "plugin:window|hide",
    "plugin:window|set_fullscreen",
    "plugin:window|set_focus",
    "plugin:window|start_dragging",
    "plugin:window|inner_size",
    "plugin:webview|create_webview",
    "plugin:webview|create_webview_window",
    "plugin:webview|get_all_webviews",
    "plugin:webview|webview_close",
    "plugin:webview|set_webview_size",
    "plugin:webview|set_webview_zoom",
    "plugin:webview|print",
    "plugin:webview|internal_toggle_devtools",
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:menu|new",
    "plugin:menu|append",
    "plugin:menu|popup",
    "plugin:menu|set_as_app_menu",
    "plugin:menu|set_as_window_menu",
    "plugin:menu|remove",
    "plugin:path|resolve_directory",
    "plugin:path|resolve",
    "plugin:path|normalize",
    "plugin:path|join",
    "plugin:path|dirname",
    "plugin:path|basename",
    "plugin:app|version",
    "plugin:app|name",
    "plugin:app|bundle_identifier",
    "plugin:app|app_show",
    "plugin:app|app_hide",
    "plugin:app|default_window_icon",
    "plugin:image|new",
    "plugin:image|from_bytes",
    "plugin:image|from_path",
    "plugin:image|rgba",
    "plugin:image|size",
    "plugin:resources|close",
    "plugin:tray|new",
    "plugin:tray|set_icon",
    "plugin:tray|set_menu",
    "plugin:tray|set_tooltip",
    "plugin:tray|set_title",
    "plugin:tray|set_visible",
    "plugin:tray|set_icon_as_template",
    "plugin:tray|remove_by_id",
});

RoutedCall refused(std::string_view name)
{
    return {std::unexpected("Command " + std::string(name) + " not allowed by ACL"),
            CallRoute::refused};
}

// The reply of a command that has answered.
RoutedCall command_reply(Settled settled)
{
    // Settled has two alternatives, so whatever is not Success must be Failure; a third one would
    // make the std::get below throw.
    if (auto* success = std::get_if<Success>(&settled)) {
        return {std::move(success->json), CallRoute::command};
    }
    return {std::unexpected(std::move(std::get<Failure>(settled).text)), CallRoute::command};
}

// The reply to an outcome that is there now; a deferred one cannot give one.
RoutedCall reply_now(std::string_view name, Outcome outcome)
{
    if (auto* success = std::get_if<Success>(&outcome)) {
        return command_reply(std::move(*success));
    }
    if (auto* failure = std::get_if<Failure>(&outcome)) {
        return command_reply(std::move(*failure));
    }
    // Deferred::start is not called here, so the command's work has not begun when this error is
    // returned. The overload with a callback takes deferred outcomes out before it comes to this
    // function.
    if (std::holds_alternative<Deferred>(outcome)) {
        return {std::unexpected("Command " + std::string(name) + " cannot answer at once"),
                CallRoute::command};
    }
    // What remains is NotHandled. A new alternative added to Outcome would also end up here and be
    // reported as an unknown command unless it gets its own branch above.
    return {std::unexpected("Command " + std::string(name) + " not found"), CallRoute::unknown};
}

} // namespace

std::span<const std::string_view> shell_commands()
{
    // The array has static storage, so the span stays valid for the whole run.
    return builtin_commands;
}

bool is_shell_command(std::string_view name)
{
    // Compares whole names byte for byte: "plugin:window|close" matches, while a name that merely
    // shares the "plugin:" prefix goes on to the handler.
    return std::ranges::find(builtin_commands, name) != builtin_commands.end();
}

RoutedCall route_call(CommandHandler handler, std::string_view name, Payload payload)
{
    // Tested before the handler is touched, so a refused name gets its reply even when the handler
    // is empty; calling an empty std::function throws.
    if (is_shell_command(name)) {
        return refused(name);
    }
    return reply_now(name, handler(name, std::move(payload)));
}

void route_call(CommandHandler handler, std::string_view name, Payload payload,
                std::function<void(RoutedCall)> done)
{
    if (is_shell_command(name)) {
        done(refused(name));
        return;
    }
    Outcome outcome = handler(name, std::move(payload));
    if (auto* deferred = std::get_if<Deferred>(&outcome)) {
        // `done` is moved into the callback because the answer may come after this function has
        // returned. The callback leaves out `name`, a view whose text may be gone by then.
        deferred->start(
            [done = std::move(done)](Settled settled) { done(command_reply(std::move(settled))); });
        return;
    }
    // `done` is still intact here, since the move above happens just in the branch that returns.
    done(reply_now(name, std::move(outcome)));
}

} // namespace tavrelle
