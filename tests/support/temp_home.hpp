#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"

namespace tavrelle::testing {

// The value of an environment variable, or nullopt when it is unset.
std::optional<std::string> get_env(const char* name);

// Sets or (with nullopt) unsets an environment variable.
void set_env(const char* name, const std::optional<std::string>& value);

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
    TempDir base_;
    std::filesystem::path home_;
    std::optional<std::string> saved_home_;
    std::optional<std::string> saved_userprofile_;
    std::filesystem::path saved_cwd_;
    unsigned saved_umask_;
};

// The fixture of every core test: one TempHome per test.
class CoreTest : public ::testing::Test {
protected:
    TempHome temp;
};

} // namespace tavrelle::testing
