#pragma once

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/environment.hpp"
#include "tests/support/temp_dir.hpp"

namespace tavrelle::testing {

// A fresh directory for one test under temp_parent(), with HOME set to its "home" subdirectory
// and USERPROFILE unset. The environment, the working directory and the umask are restored and
// the directory removed when the test ends, so a test may change any of them.
class TempHome {
public:
    TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;
    ~TempHome();

    const std::filesystem::path& base() const { return base_.path(); }
    const std::filesystem::path& home() const { return home_; }
    // Where the commands keep their files for this HOME.
    std::filesystem::path workspace_root() const;

private:
    SavedEnvironment saved_environment_;
    TempDir base_;
    std::filesystem::path home_;
    std::filesystem::path saved_cwd_;
    unsigned saved_umask_;
};

// The fixture of every core test: one TempHome per test.
class CoreTest : public ::testing::Test {
protected:
    TempHome temp;
};

} // namespace tavrelle::testing
