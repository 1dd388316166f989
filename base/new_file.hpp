#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

namespace tavrelle {

// Creates the file at `path` holding exactly `contents` (mode 0666 less the umask) unless
// something is already there, which is then left as it is, also when another process creates it
// at the same moment. The file appears whole or not at all: the bytes go to a uniquely named
// temporary file beside it that is then hard-linked into place. A dangling symbolic link at
// `path` is followed and its target created. The error is an errno value.
std::expected<void, int> create_file_once(const std::filesystem::path& path,
                                          std::string_view contents);

} // namespace tavrelle
