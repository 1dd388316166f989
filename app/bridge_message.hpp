#pragma once

#include <string>
#include <string_view>

#include "app/command_handler.hpp"

namespace tavrelle {

// One call as the page script posts it: the command name, and the payload either as the JSON
// text the page serialised (kind "json") or as raw bytes in standard base64 (kind "bytes").
struct BridgeMessage {
    std::string name;
    std::string kind;
    std::string body;
};

// Answers one call: decodes the payload, routes the call (route_call) and encodes the reply
// (reply_envelope) as the JSON text the page script settles its promise with: {"ok":VALUE}
// resolves with VALUE, {"error":"TEXT"} rejects with TEXT. A message the page script would never
// build is rejected with a plain explanation and reaches no command.
std::string answer_bridge_message(const BridgeMessage& message, CommandHandler handler);

} // namespace tavrelle
