#pragma once

#include <string>
#include <vector>

#include "app/calls/command_handler.hpp"

namespace tavrelle::testing {

// What a recording handler saw of one call.
struct SeenCall {
    std::string name;
    bool raw = false;
    std::string json;             // the JSON payload, dumped; empty for a raw body
    std::vector<std::byte> bytes; // the raw body
};

// Handlers that append each call they see to `seen`, which the test owns and which must outlive
// them, then answer as their name says.
CommandHandler succeed_with_payload(std::vector<SeenCall>& seen); // Success{payload JSON}
CommandHandler fail_with_name(std::vector<SeenCall>& seen);       // Failure{"failed: " + name}
CommandHandler know_nothing(std::vector<SeenCall>& seen);         // NotHandled

} // namespace tavrelle::testing
