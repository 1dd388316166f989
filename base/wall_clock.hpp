#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace tavrelle {

// Milliseconds since the Unix epoch for a calendar time; 0 for any time before the epoch.
std::uint64_t epoch_millis(const timespec& time);

// The calendar clock now, in milliseconds since the Unix epoch (0 if it reads before it).
std::uint64_t wall_clock_ms();

// A time in milliseconds since the Unix epoch as ISO 8601 in UTC with milliseconds,
// "YYYY-MM-DDTHH:mm:ss.sssZ", the form the page stamps its log lines with.
std::string utc_iso_text(std::uint64_t epoch_ms);

} // namespace tavrelle
