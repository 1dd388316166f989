#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/diagnostics/system_facts.hpp"

namespace tavrelle {

// How many of the kept log's newest lines the diagnostics hold.
inline constexpr std::size_t diagnostics_log_lines = 500;

// What the diagnostics are made of, as the shell gathers it.
struct DiagnosticsFacts {
    std::string version;
    std::uint64_t made_at_ms = 0; // milliseconds since the Unix epoch
    SystemFacts system;
    // The settings text as the settings store reads it: nullopt when there are none, or why it
    // could not be read.
    std::expected<std::optional<std::string>, std::string> settings = std::nullopt;
    // The status badge and card as the page shows them (status_card_script).
    std::string status;
    // The kept log, oldest first.
    std::vector<std::string> log_lines;
    // Texts the diagnostics must not hold, such as a token the shell knows of.
    std::vector<std::string> secrets;
};

// The diagnostics as one text for support: version, system and desktop, the settings, the
// status and the newest diagnostics_log_lines lines of the log. It holds no secret: a settings
// key that names a token, secret, password or credential is left out, its text and every text
// in `secrets` are blotted out wherever they appear, and so is every bearer credential. Settings
// that are not a JSON object are left out whole, since what in them is secret cannot be told.
std::string diagnostics_report(const DiagnosticsFacts& facts);

// A name to offer for the diagnostics file, from the UTC time it is made:
// "tavrelle-diagnostics-20261216T083000Z.txt".
std::string diagnostics_file_name(std::uint64_t epoch_ms);

// The body of an async function that the shell runs in the page: it returns the status badge
// and the status card as the page shows them, one text.
extern const std::string_view status_card_script;

} // namespace tavrelle
