#pragma once

#include <expected>
#include <string>

namespace tavrelle {

// What a call settles to: the success value as compact JSON text, or the rejection text.
using CallReply = std::expected<std::string, std::string>;

// The reply as one JSON object, the form in which both the page script and tavrelle-invoke hand
// it on: {"ok":VALUE} for a success value, {"error":"TEXT"} for a rejection. A rejection text
// that is not UTF-8 (a name the caller made up can hold anything) is written with U+FFFD, so the
// envelope is always valid JSON.
std::string reply_envelope(const CallReply& reply);

} // namespace tavrelle
