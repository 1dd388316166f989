#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/calls/dispatch.hpp"

namespace tavrelle {

// Taking an argument never fails: anything missing or of the wrong JSON type becomes the
// default, and the command then judges that default itself.

// What arguments are read from: the JSON payload itself, or null for a raw byte body.
nlohmann::json argument_value(Payload&& payload);

// The key's value when it was written as a non-negative integer without fraction or exponent
// that fits 64 bits, else `fallback`. This relies on the value having been parsed from text,
// where exactly such numbers come out unsigned (and -0, 900.0, 1e2 do not).
std::uint64_t keyed_number(const nlohmann::json& args, std::string_view key,
                           std::uint64_t fallback);

// True only when the key's value is the JSON literal true.
bool keyed_flag(const nlohmann::json& args, std::string_view key);

// The key's string value, moved out of `args`; empty for anything but a string.
std::string take_keyed_text(nlohmann::json& args, std::string_view key);

// `args` itself when it is a string, moved out; empty for anything else.
std::string take_payload_text(nlohmann::json& args);

} // namespace tavrelle
