/*
 * Chooses between two catalogue locations by looking beside the executable first.
 */
#include "app/startup/translations_dir.hpp"

#include <system_error>

namespace tavrelle {

std::filesystem::path translations_dir(const std::filesystem::path& executable)
{
    const std::filesystem::path directory = executable.parent_path();
    std::error_code error;
    // With the error_code overload a failed lookup counts as no directory instead of throwing.
    if (std::filesystem::is_directory(directory / "locale", error)) {
        return directory / "locale";
    }
    return directory.parent_path() / "share" / "locale";
}

} // namespace tavrelle
