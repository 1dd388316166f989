#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/temp_dir.hpp"

namespace tavrelle::fuzzing {

// A scratch directory for one fuzzing process: HOME points to its "home" subdirectory and
// USERPROFILE is unset, so everything the commands create lands inside it. The working
// directory stays, since libFuzzer reads corpora and writes crash inputs relative to it.
// Removed when dropped.
class FuzzHome {
public:
    FuzzHome();

    const std::filesystem::path& home() const { return home_; }
    std::filesystem::path workspace_root() const;

    // The first entry found where no command may write: anywhere in the scratch directory but
    // the workspace root, or directly in the root under a name that is not a sanitized key.
    std::optional<std::string> stray_entry() const;

    // Forgets everything the commands wrote, so each input starts from an empty HOME.
    void reset() const;

private:
    testing::TempDir base_;
    std::filesystem::path home_;
};

} // namespace tavrelle::fuzzing
