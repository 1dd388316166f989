// Where the window finds its message catalogues: beside the executable in a build tree, under
// the installation prefix otherwise, wherever that prefix is.
#include "app/startup/translations_dir.hpp"

#include <array>
#include <filesystem>
#include <string_view>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"
#include "tests/support/test_files.hpp"

namespace tavrelle {
namespace {

TEST(TranslationsDir, BesideTheExecutableInABuildTreeElseUnderItsPrefix)
{
    struct Case {
        std::string_view executable;
        std::string_view made; // what exists besides the executable ("" for nothing)
        bool made_is_directory;
        std::string_view expected;
    };
    constexpr std::array<Case, 4> cases{{
        {"build/app/tavrelle", "build/app/locale", true, "build/app/locale"},
        {"usr/bin/tavrelle", "", false, "usr/share/locale"},
        // An installed bin/ may hold a program named locale: that is no catalogue folder.
        {"usr/bin/tavrelle", "usr/bin/locale", false, "usr/share/locale"},
        {"opt/tavrelle/bin/tavrelle", "", false, "opt/tavrelle/share/locale"},
    }};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.executable);
        const testing::TempDir root("translations-dir");
        std::filesystem::create_directories((root.path() / row.executable).parent_path());
        testing::write_file(root.path() / row.executable, "");
        if (row.made_is_directory) {
            std::filesystem::create_directories(root.path() / row.made);
        } else if (!row.made.empty()) {
            testing::write_file(root.path() / row.made, "");
        }
        EXPECT_EQ(translations_dir(root.path() / row.executable), root.path() / row.expected);
    }
}

} // namespace
} // namespace tavrelle
