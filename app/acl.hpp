#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "app/command_handler.hpp"

namespace tavrelle {

// The shell's own commands, as the page would name them ("plugin:window|close"). The application
// grants the page none of them.
std::span<const std::string_view> shell_commands();

bool is_shell_command(std::string_view name);

// What the page's call settles to: the success value as JSON text, or the rejection text.
using CallReply = std::expected<std::string, std::string>;

// Decides where a call goes and answers it. A shell command is refused ("Command <name> not
// allowed by ACL") without reaching the handler; every other call goes to the handler, and a
// name it does not know gets "Command <name> not found".
CallReply route_call(CommandHandler handler, std::string_view name, Payload payload);

} // namespace tavrelle
