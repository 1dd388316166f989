#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tavrelle {

// A call's payload read from its JSON text, the one reading that the window's bridge and
// tavrelle-invoke share, or why the text cannot be one: "the payload is not valid JSON: " or,
// for JSON the reader cannot hold (a number beyond the range of a double), "the payload cannot
// be represented: ", each followed by the details.
std::expected<nlohmann::json, std::string> read_payload_json(std::string_view text);

} // namespace tavrelle
