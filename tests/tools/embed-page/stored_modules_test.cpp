// The page's modules under the names the application stores them by, each pointing at the
// stored names of the modules it imports.
#include "tools/embed-page/stored_modules.hpp"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace tavrelle {
namespace {

// An entry that imports two modules, one of which the other imports too. The stored names were
// computed independently (Python: urlsafe_b64encode(sha256(text)[:6]) of each stored text).
const std::vector<ModuleSource> diamond{
    {"main.js", "import { board } from './status_board.js';\nimport './plain.js';\nboard();\n"},
    {"status_board.js", "import { text } from \"./plain.js\";\nexport const board = () => text;\n"},
    {"plain.js", "export const text = 'plain';\n"},
};

// A stored name is a digest of the text after its imports were rewritten, so names have to be
// settled from the leaves up: plain.js, then status_board.js, then main.js. The results still come
// back in the order given.
TEST(StoredModules, NamesEachModuleAfterItsTextWithItsImportsPointedAtTheStoredNames)
{
    const auto stored = store_modules(diamond);
    ASSERT_TRUE(stored.has_value()) << stored.error();
    // Fatal, since the elements are indexed next.
    ASSERT_EQ(stored->size(), 3U);
    // The entry main.js is stored under the stem "index", while the other modules keep their own.
    EXPECT_EQ((*stored)[0].path, "/assets/index-pd29NYMG.js");
    // Only the path between the quotes changes. The single quotes stay here, and the double quotes
    // stay in status_board.js below.
    EXPECT_EQ((*stored)[0].text,
              "import { board } from '/assets/status_board-uHEvFv20.js';\n"
              "import '/assets/plain-RC1_MCyu.js';\nboard();\n");
    EXPECT_EQ((*stored)[1].path, "/assets/status_board-uHEvFv20.js");
    EXPECT_EQ((*stored)[1].text,
              "import { text } from \"/assets/plain-RC1_MCyu.js\";\n"
              "export const board = () => text;\n");
    EXPECT_EQ((*stored)[2].path, "/assets/plain-RC1_MCyu.js");
    // With no imports there is nothing to rewrite, so the text is stored byte for byte.
    EXPECT_EQ((*stored)[2].text, diamond[2].text);
}

// A new digest for plain.js changes the import line in status_board.js, which changes that
// module's digest too, and so on up to the entry. A stored path therefore stands for the module
// and everything it imports.
TEST(StoredModules, AChangedModuleRenamesEveryModuleThatImportsIt)
{
    std::vector<ModuleSource> changed = diamond;
    changed[2].text = "export const text = 'changed';\n";
    const auto before = store_modules(diamond);
    const auto after = store_modules(changed);
    ASSERT_TRUE(before.has_value() && after.has_value());
    // All three names must differ, although only the text of plain.js was edited.
    for (std::size_t i = 0; i < diamond.size(); ++i) {
        SCOPED_TRACE(diamond[i].file_name);
        EXPECT_NE((*after)[i].path, (*before)[i].path);
    }
    // A module that imports nothing changed keeps its name.
    changed = diamond;
    // No module imports the entry, so its new name appears in no other text and the change stops
    // there.
    changed[0].text += "// the entry alone\n";
    const auto entry_changed = store_modules(changed);
    ASSERT_TRUE(entry_changed.has_value());
    EXPECT_NE((*entry_changed)[0].path, (*before)[0].path);
    EXPECT_EQ((*entry_changed)[1].path, (*before)[1].path);
    EXPECT_EQ((*entry_changed)[2].path, (*before)[2].path);
}

// One unusable module fails the whole call, and the error is all that comes back.
TEST(StoredModules, RefusesModulesThatCannotAllBeStored)
{
    struct Case {
        std::string_view name;
        std::vector<ModuleSource> modules;
        std::string_view error;
    };
    // An error found in a module's text begins with that module's file name. A circle has no
    // stored names at all, since each digest would need another one first. Its message starts and
    // ends with the same module and leaves out those that only lead to it: main.js imports a.js in
    // the longest case, yet the circle reads a.js -> b.js -> c.js -> a.js.
    const std::array<Case, 8> cases{{
        {"no module", {}, "the page has no module"},
        {"a name no module may have",
         {{"main.js", ""}, {"a b.js", ""}},
         "a page module's file is named NAME.js, NAME of ASCII letters, digits, '_' and '-': a "
         "b.js"},
        {"a name given twice",
         {{"main.js", ""}, {"a.js", ""}, {"a.js", ""}},
         "the page module a.js is given twice"},
        {"an import of a module not given",
         {{"main.js", "import './panel.js';\n"}, {"a.js", ""}},
         "main.js: imports ./panel.js, which is not one of the page's modules"},
        {"a path the build cannot follow",
         {{"main.js", ""}, {"a.js", "import '../b.js';"}},
         "a.js: the path '../b.js' names no module beside this one (./NAME.js)"},
        {"a module importing itself",
         {{"main.js", "import './main.js';"}},
         "the page's modules import one another in a circle: main.js -> main.js"},
        {"a circle below the entry",
         {{"main.js", "import './a.js';"},
          {"a.js", "import './b.js';"},
          {"b.js", "import './c.js';"},
          {"c.js", "import './a.js';"}},
         "the page's modules import one another in a circle: a.js -> b.js -> c.js -> a.js"},
        {"a circle through the entry",
         {{"main.js", "import './a.js';"}, {"a.js", "import './main.js';"}},
         "the page's modules import one another in a circle: main.js -> a.js -> main.js"},
    }};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto stored = store_modules(row.modules);
        // Fatal, because the error may be read only when no value is held.
        ASSERT_FALSE(stored.has_value());
        EXPECT_EQ(stored.error(), row.error);
    }
}

// The result has an entry for each module given, not just for those reachable from the entry.
TEST(StoredModules, StoresAModuleNoOtherImports)
{
    const std::vector<ModuleSource> modules{{"main.js", "export {};\n"}, {"alone.js", "\n"}};
    const auto stored = store_modules(modules);
    ASSERT_TRUE(stored.has_value()) << stored.error();
    ASSERT_EQ(stored->size(), 2U);
    // Only the stem is checked here, as the digest part is covered by the exact names above.
    EXPECT_TRUE((*stored)[1].path.starts_with("/assets/alone-")) << (*stored)[1].path;
    EXPECT_EQ((*stored)[1].text, "\n");
}

} // namespace
} // namespace tavrelle
