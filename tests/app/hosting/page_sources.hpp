#pragma once

#include <map>
#include <string>

namespace tavrelle::testing {

// The text of every module of the page source, each ".js" file of page/, by file name.
std::map<std::string, std::string> page_module_sources();

} // namespace tavrelle::testing
