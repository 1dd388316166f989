#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavrelle {

// A payload the page sent as bytes rather than JSON. Commands never read it: the argument value
// of such a call is JSON null.
struct RawBody {
    std::vector<std::byte> bytes;
};

// What a call carries besides its name: a parsed JSON value or a raw byte body.
using Payload = std::variant<nlohmann::json, RawBody>;

// The command succeeded; `json` is its reply value as compact JSON text, object keys in the
// order of the record's fields.
struct Success {
    std::string json;
};

// The command failed; `text` is its error text, to be sent unchanged as the rejection value.
struct Failure {
    std::string text;
};

// No command has this name; the transport answers "Command <name> not found".
struct NotHandled {};

// What a command that answers later settles to.
using Settled = std::variant<Success, Failure>;

// The command answers later, when a service of the desktop has answered it (the secret store
// may wait for the user to unlock it). Whoever routes the call calls `start` once, with where
// the answer goes; the command's work begins then, and it calls `answer` exactly once: at once,
// or later from the event loop of the thread that started it. A command that can no longer
// answer (its service went away) drops `answer` without calling it.
struct Deferred {
    std::function<void(std::function<void(Settled)> answer)> start;
};

using Outcome = std::variant<Success, Failure, NotHandled, Deferred>;

// Runs one call to completion on the calling thread. Never throws and never ends the process:
// whatever the name and payload, the result is exactly one of Success, Failure and NotHandled;
// the six commands never defer.
Outcome dispatch(std::string_view name, Payload payload);

} // namespace tavrelle
