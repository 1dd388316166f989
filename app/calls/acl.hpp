#pragma once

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
// "Command <name> not found".
RoutedCall route_call(CommandHandler handler, std::string_view name, Payload payload);

} // namespace tavrelle
