#pragma once

#include <filesystem>

namespace tavrelle {

// Where the message catalogues of the executable at `executable` live: `locale/` beside it in a
// build tree, where the build writes them; else `share/locale/` under its installation prefix
// (the executable in `bin/`), wherever that prefix is.
std::filesystem::path translations_dir(const std::filesystem::path& executable);

} // namespace tavrelle
