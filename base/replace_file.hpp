#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

#include <sys/types.h>

namespace tavrelle {

// Makes the file at `path` hold exactly `contents`, replacing it atomically: readers and a crash
// see the old contents or the new, never a mix, and a failure leaves the old file whole. A
// symbolic link at `path` stays and its final target gets the new contents. An existing file
// keeps its permission bits; a new one gets 0666 less the umask.
//
// Writers of files in one folder take turns on an advisory lock of the folder itself and write
// through a fixed temporary file (".<name>.tmp"), so a writer killed midway leaves at most that
// temporary file, which the next writer clears, and a finished save leaves nothing beside the
// file. The error is an errno value.
std::expected<void, int> replace_file(const std::filesystem::path& path, std::string_view contents);

// As replace_file, but the file ends up with exactly the permission bits `mode`, whatever it had
// before and whatever the umask, and is never more open than `mode` on the way: for files that
// no one but their owner may change.
std::expected<void, int> replace_file_with_mode(const std::filesystem::path& path,
                                                std::string_view contents, mode_t mode);

} // namespace tavrelle
