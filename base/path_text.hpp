#pragma once

#include <filesystem>
#include <string>

namespace tavrelle {

// A path as the page sees it: its bytes read as UTF-8, each ill-formed sequence becoming U+FFFD.
std::string path_text(const std::filesystem::path& path);

} // namespace tavrelle
