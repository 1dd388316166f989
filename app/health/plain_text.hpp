#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavrelle {

// `text` as something safe to keep and show in a notice, a tooltip or a menu: ill-formed UTF-8
// becomes U+FFFD; control characters (C0, DEL, C1) and the invisible ones that reorder or hide
// text (bidirectional overrides and isolates, zero-width characters, the byte-order mark) go;
// every run of white space becomes one blank and the ends are trimmed; "<", ">" and "&" become
// their full-width forms, so that a notification server or a panel that reads markup shows
// them as written instead of taking them for tags. Longer than `max_characters` code points,
// it is cut to fewer and ends with "…". A cloud's texts pass through this before they are kept.
std::string plain_text(std::string_view text, std::size_t max_characters);

// The number of code points in `text`, which must be valid UTF-8.
std::size_t character_count(std::string_view text);

// `text` (valid UTF-8) cut to at most `max_characters` code points, ending with "…" when cut.
std::string cut_to_characters(std::string_view text, std::size_t max_characters);

} // namespace tavrelle
