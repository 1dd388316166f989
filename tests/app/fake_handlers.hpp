#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/dispatch.hpp"

namespace tavrelle::testing {

// What a recording handler saw of one call.
struct SeenCall {
    std::string name;
    bool raw = false;
    std::string json;             // the JSON payload, dumped; empty for a raw body
    std::vector<std::byte> bytes; // the raw body
};

// Calls seen by the handlers below since the last clear.
std::vector<SeenCall>& seen_calls();

// Record the call, then answer as their name says.
Outcome succeed_with_payload(std::string_view name, Payload payload); // Success{payload JSON}
Outcome fail_with_name(std::string_view name, Payload payload);       // Failure{"failed: " + name}
Outcome know_nothing(std::string_view name, Payload payload);         // NotHandled

} // namespace tavrelle::testing
