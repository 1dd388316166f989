#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "app/calls/command_handler.hpp"
#include "app/calls/reply_envelope.hpp"

namespace tavrelle {

// The shell's own commands, as the page would name them ("plugin:window|close"). The application
// grants the page none of them.
std::span<const std::string_view> shell_commands();

bool is_shell_command(std::string_view name);

// Who settled a call: a command, or the router because the name is a shell command or no command
// at all. The window tells these apart only by the reply's text; tavrelle-invoke exits by them.
enum class CallRoute { command, refused, unknown };

struct RoutedCall {
    CallReply reply;
    CallRoute route;

    friend bool operator==(const RoutedCall&, const RoutedCall&) = default;
};

// The one road of every call, from the window and from tavrelle-invoke alike: decides where it
// goes and answers it. A shell command is refused ("Command <name> not allowed by ACL") without
// reaching the handler; every other call goes to the handler, and a name it does not know gets
// "Command <name> not found". A caller that cannot wait does not start a command that would
// answer later (Deferred): it gets "Command <name> cannot answer at once".
RoutedCall route_call(CommandHandler handler, std::string_view name, Payload payload);

// The same road for a caller that can wait, as the window's bridge can: a command that answers
// later is started, and its reply reaches `done` when it comes; every other call reaches `done`
// before this returns. `done` is called at most once; only a deferred command that drops its
// answer leaves it uncalled.
void route_call(CommandHandler handler, std::string_view name, Payload payload,
                std::function<void(RoutedCall)> done);

} // namespace tavrelle
