#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

namespace tavrelle {

// Makes the file at `path` hold exactly `contents`, replacing it atomically: readers and a crash
// see the old contents or the new, never a mix, and a failure leaves the old file whole. A
// symbolic link at `path` stays and its final target gets the new contents. An existing file
// keeps its permission bits; a new one gets 0666 less the umask.
//
// Writers of one file take turns on an advisory lock (".<name>.lock" beside the target) and
// write through a fixed temporary file (".<name>.tmp"), so a writer killed midway leaves at most
// that temporary file, which the next writer clears. The error is an errno value.
std::expected<void, int> replace_file(const std::filesystem::path& path, std::string_view contents);

} // namespace tavrelle
