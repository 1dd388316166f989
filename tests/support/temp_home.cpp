/*
 * Gives a test its own HOME by changing the environment and umask of the whole process.
 */
#include "tests/support/temp_home.hpp"

#include <optional>
#include <system_error>

#include <sys/stat.h>

namespace tavrelle::testing {

// saved_environment_ is declared first, so it copies the environment before the body changes HOME.
TempHome::TempHome()
    : base_("tavrelle-core")
    , home_(base_.path() / "home")
    , saved_cwd_(std::filesystem::current_path())
    , saved_umask_(::umask(022))
{
    std::filesystem::create_directory(home_);
    set_env("HOME", home_.native());
    set_env("USERPROFILE", std::nullopt);
}

TempHome::~TempHome()
{
    // This body runs before the members are destroyed, so the working directory is moved back
    // before base_ removes its tree.
    std::error_code ignored;
    std::filesystem::current_path(saved_cwd_, ignored);
    ::umask(static_cast<mode_t>(saved_umask_));
}

std::filesystem::path TempHome::workspace_root() const
{
    return home_ / ".tavrelle-desktop" / "workspaces";
}

} // namespace tavrelle::testing
