#pragma once

#include <filesystem>
#include <string_view>

namespace tavrelle {

// Makes `domain` the default message domain, read as UTF-8 from the catalogues in `directory`,
// so that _() in the shell and the translatable labels of its builder files follow the user's
// locale. GTK's own texts keep GTK's domain.
void bind_translations(std::string_view domain, const std::filesystem::path& directory);

// The catalogues of the running executable (see translations_dir()).
std::filesystem::path own_translations_dir();

} // namespace tavrelle
