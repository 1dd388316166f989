#include "app/shell/translations_dir_gtk.hpp"

#include <libintl.h>

#include <string>
#include <system_error>

#include "app/startup/translations_dir.hpp"

namespace tavrelle {

void bind_translations(std::string_view domain, const std::filesystem::path& directory)
{
    const std::string name(domain);
    bindtextdomain(name.c_str(), directory.c_str());
    bind_textdomain_codeset(name.c_str(), "UTF-8");
    textdomain(name.c_str());
}

std::filesystem::path own_translations_dir()
{
    // The GTK shell runs on Linux, where the kernel names the running executable here. Without
    // it (no /proc mounted) the catalogues are looked for where the system keeps its own.
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return "/usr/share/locale";
    }
    return translations_dir(executable);
}

} // namespace tavrelle
