#include "tests/support/temp_dir.hpp"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

namespace tavrelle::testing {

std::filesystem::path temp_parent()
{
    for (const char* name : {"TEST_TMPDIR", "TMPDIR"}) {
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0') {
            return value;
        }
    }
    return "/tmp";
}

TempDir::TempDir(std::string_view prefix)
{
    const std::string pattern = (temp_parent() / prefix).native() + "-XXXXXX";
    // mkdtemp fills in the template even when it fails, so the message names the pattern.
    std::string name = pattern;
    if (::mkdtemp(name.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    }
    path_ = std::move(name);
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace tavrelle::testing
