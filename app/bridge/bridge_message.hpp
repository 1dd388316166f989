#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "app/calls/command_handler.hpp"

namespace tavrelle {

// One call as the page script posts it: the command name, and the payload either as the JSON
// text the page serialised (kind "json") or as raw bytes in standard base64 (kind "bytes").
struct BridgeMessage {
    std::string name;
    std::string kind;
    std::string body;
};

// The replies to a call that ended in an exception instead of an answer: out of memory, or
// anything else (a handler that throws, or none at all).
inline constexpr std::string_view bridge_out_of_memory_reply =
    R"({"error":"命令未能完成：内存不足"})";
inline constexpr std::string_view bridge_failure_reply = R"({"error":"命令未能完成：本机出错"})";

// Takes the JSON text that a call settles with; the shell hands it to the page.
using BridgeAnswer = std::function<void(std::string reply)>;

// Answers one call: decodes the payload, routes the call (route_call) and encodes the reply
// (reply_envelope) as the JSON text the page script settles its promise with: {"ok":VALUE}
// resolves with VALUE, {"error":"TEXT"} rejects with TEXT. A message the page script would never
// build is rejected with a plain explanation and reaches no command. An exception on the way
// becomes one of the replies above instead of leaving: the caller is a C callback, and an
// exception unwinding through GLib would end the process.
//
// `answer` is called exactly once: before this returns, or later for a command that answers
// later (a command waiting on the keyring), from the event loop that the command answers on;
// other calls are answered meanwhile. A deferred command that drops its answer without giving
// it (its service went away) settles the call with bridge_failure_reply then.
void answer_bridge_message(const BridgeMessage& message, CommandHandler handler,
                           BridgeAnswer answer);

} // namespace tavrelle
