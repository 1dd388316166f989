#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tavrelle {

// Where one page module names another: a path relative to itself in quotes, as in
// `import { initControlPanel } from './panel.js';`. The build stores each module under another
// name, so it has to find every such path to point it at that name.
struct ModuleReference {
    std::size_t offset = 0; // where the path starts in the module's text, after its quote
    std::size_t length = 0; // of the path, quotes left out
    std::string file_name;  // of the module it names, e.g. "panel.js"
};

// Whether `file_name` is one a page module may have: NAME.js, NAME being ASCII letters, digits,
// '_' and '-', so that it can go into a request path and a C++ string literal as it is.
bool is_module_file_name(std::string_view file_name);

// Every quoted relative path in `source`, in order: each quote (' or ") directly followed by "./"
// or "../". Each must be "./" and a module's file name, closed by the same quote: the page's
// modules lie side by side. Anything else fails, naming what was found, since a path the build
// does not follow would answer the import with the page document instead of a module. Paths in
// comments are paths too; template literals are not read, so a module never imports through one.
std::expected<std::vector<ModuleReference>, std::string>
find_module_references(std::string_view source);

} // namespace tavrelle
