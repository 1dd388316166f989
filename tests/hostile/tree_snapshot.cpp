/*
 * Turns a directory tree into a map of text, so that comparing two walks with == reveals a change
 * in names, kinds, link targets or file contents.
 */
#include "tree_snapshot.hpp"

#include <algorithm>

#include "test_files.hpp"

namespace tavrelle::hostile {

namespace fs = std::filesystem;

TreeSnapshot snapshot_tree(const fs::path& top, const std::vector<fs::path>& skip)
{
    TreeSnapshot tree;
    for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator();
         ++it) {
        const fs::path& path = it->path();
        // Compares spellings, so skipped paths must be built from the same `top`.
        if (std::ranges::find(skip, path) != skip.end()) {
            it.disable_recursion_pending();
            continue;
        }
        const std::string name = fs::relative(path, top).native();
        // Comes first because is_directory follows links and would report a linked directory as a
        // real one.
        if (it->is_symlink()) {
            tree[name] = "link -> " + fs::read_symlink(path).native();
        } else if (it->is_directory()) {
            tree[name] = "dir";
        } else {
            tree[name] = "file: " + testing::read_file(path);
        }
    }
    return tree;
}

} // namespace tavrelle::hostile
