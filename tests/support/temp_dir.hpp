#pragma once

#include <filesystem>
#include <string_view>

namespace tavrelle::testing {

// Where tests put their temporary files: $TEST_TMPDIR, else $TMPDIR, else /tmp (an empty
// value counts as unset). Looked up afresh on every call.
std::filesystem::path temp_parent();

// A fresh directory of its own under temp_parent(), named `prefix` followed by a unique
// suffix, removed with everything in it when dropped. Throws std::system_error when it cannot
// be made. Needs no test framework, so the fuzz targets use it too.
class TempDir {
public:
    explicit TempDir(std::string_view prefix);
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace tavrelle::testing
