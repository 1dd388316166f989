#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrelle {

// One page module as the page source holds it.
struct ModuleSource {
    std::string file_name; // e.g. "panel.js"
    std::string text;
};

// One page module as the application stores it.
struct StoredModule {
    std::string path; // e.g. "/assets/panel-AbCd_-12.js"
    std::string text;
};

// The name under which the entry module is stored, whatever its file is called: the module of
// the page document "index.html".
inline constexpr std::string_view entry_module_name = "index";

// The page's modules as the application stores them, in the order given; `modules[0]` is the
// entry that the document loads. Each module's paths to the others (see module_references.hpp)
// point at their stored paths, and it is stored under hashed_module_path of its name (the entry's
// `entry_module_name`, any other's its file name without ".js") and the digest of that text: its
// name changes whenever it or a module it imports, however indirectly, changes. Fails on a file
// name that no module may have or that is given twice, on a path to a module that is not given,
// and on modules that import one another in a circle, since none of them could be named first.
std::expected<std::vector<StoredModule>, std::string>
store_modules(std::span<const ModuleSource> modules);

} // namespace tavrelle
