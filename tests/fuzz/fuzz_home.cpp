/*
 * Gives the fuzzed code a scratch home directory and tells whether it wrote anywhere in it that it
 * should not. The constructor redirects HOME, so it has to run before the first command. After
 * each input the caller asks for a stray entry first and resets second, since the reset deletes
 * the evidence.
 */
#include "fuzz_home.hpp"

#include <algorithm>
#include <cstdlib>

namespace tavrelle::fuzzing {

namespace fs = std::filesystem;

namespace {

// "_recipes" passes this test too, so the recipe directory needs no exception of its own.
bool is_sanitized_key(const std::string& name)
{
    return !name.empty() && name.size() <= 96 && std::ranges::all_of(name, [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_';
    });
}

// The first entry of `dir` other than `allowed`, if any.
std::optional<std::string> other_entry(const fs::path& dir, const char* allowed)
{
    // A directory that does not exist yet gives an empty iteration, hence no stray entry, as after
    // an input that saved nothing.
    std::error_code ignored;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, ignored)) {
        if (entry.path().filename() != allowed) {
            return entry.path().native();
        }
    }
    return std::nullopt;
}

} // namespace

FuzzHome::FuzzHome()
    : base_("tavrelle-fuzz")
    , home_(base_.path() / "home")
{
    fs::create_directory(home_);
    ::setenv("HOME", home_.c_str(), 1);
    ::unsetenv("USERPROFILE");
}

fs::path FuzzHome::workspace_root() const
{
    return home_ / ".tavrelle-desktop" / "workspaces";
}

std::optional<std::string> FuzzHome::stray_entry() const
{
    if (auto stray = other_entry(base_.path(), "home")) {
        return stray;
    }
    if (auto stray = other_entry(home_, ".tavrelle-desktop")) {
        return stray;
    }
    if (auto stray = other_entry(home_ / ".tavrelle-desktop", "workspaces")) {
        return stray;
    }
    std::error_code ignored;
    for (const fs::directory_entry& entry : fs::directory_iterator(workspace_root(), ignored)) {
        if (!is_sanitized_key(entry.path().filename().native())) {
            return entry.path().native();
        }
    }
    return std::nullopt;
}

void FuzzHome::reset() const
{
    fs::remove_all(home_ / ".tavrelle-desktop");
}

} // namespace tavrelle::fuzzing
