/*
 * Reads the page's modules from the source folder for tests to compare against.
 */
#include "tests/app/hosting/page_sources.hpp"

#include <filesystem>

#include "tests/support/test_files.hpp"

namespace tavrelle::testing {

std::map<std::string, std::string> page_module_sources()
{
    std::map<std::string, std::string> modules;
    // Subfolders are not entered, and the iterator's order is unspecified; the map sorts by file
    // name.
    for (const auto& entry : std::filesystem::directory_iterator(TAVRELLE_PAGE_DIR)) {
        if (entry.is_regular_file() && entry.path().extension() == ".js") {
            modules.emplace(entry.path().filename().string(), read_file(entry.path()));
        }
    }
    return modules;
}

} // namespace tavrelle::testing
