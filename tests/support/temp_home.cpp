#include "tests/support/temp_home.hpp"

#include <cstdlib>
#include <string>

#include <sys/stat.h>

namespace tavrelle::testing {

std::optional<std::string> get_env(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

void set_env(const char* name, const std::optional<std::string>& value)
{
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

TempHome::TempHome()
    : base_("tavrelle-core")
    , home_(base_.path() / "home")
    , saved_home_(get_env("HOME"))
    , saved_userprofile_(get_env("USERPROFILE"))
    , saved_cwd_(std::filesystem::current_path())
    , saved_umask_(::umask(022))
{
    std::filesystem::create_directory(home_);
    set_env("HOME", home_.native());
    set_env("USERPROFILE", std::nullopt);
}

TempHome::~TempHome()
{
    std::error_code ignored;
    std::filesystem::current_path(saved_cwd_, ignored);
    ::umask(static_cast<mode_t>(saved_umask_));
    set_env("HOME", saved_home_);
    set_env("USERPROFILE", saved_userprofile_);
}

std::filesystem::path TempHome::workspace_root() const
{
    return home_ / ".tavrelle-desktop" / "workspaces";
}

} // namespace tavrelle::testing
