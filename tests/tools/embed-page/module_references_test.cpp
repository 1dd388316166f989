// The paths by which a page module names its siblings, which the build must find every one of.
#include "tools/embed-page/module_references.hpp"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace tavrelle {
namespace {

// The paths found, each as the text at its offset and length, and the file name it names.
std::vector<std::string> found_in(std::string_view source)
{
    // Offsets and lengths in the result count from the start of source, so the same view must be
    // used for cutting the paths out below.
    const auto references = find_module_references(source);
    // The helper returns a value, so a fatal assertion cannot be used here. The error is read only
    // when the check fails, as the streamed message is not evaluated otherwise.
    EXPECT_TRUE(references.has_value()) << references.error();
    std::vector<std::string> found;
    // After a failed search the loop still runs, so an empty list stands in for the missing one
    // and the caller then sees no paths.
    for (const ModuleReference& reference : references.value_or(std::vector<ModuleReference>{})) {
        // For "import { a } from './a.js';" the offset is 19 and the length 6, which gives "./a.js
        // a.js". An offset that took in a quote would show up in the text.
        found.push_back(std::string(source.substr(reference.offset, reference.length)) + " " +
                        reference.file_name);
    }
    return found;
}

// Paths are expected in the order of the text. The same path written twice gives two entries,
// because each occurrence has its own offset.
TEST(ModuleReferences, FindsEveryQuotedPathToASibling)
{
    struct Case {
        std::string_view source;
        std::vector<std::string> found;
    };
    const std::array<Case, 7> cases{{
        {"export const a = 1;\n", {}},
        {"import { a } from './a.js';\n", {"./a.js a.js"}},
        {"import \"./side_effect-2.js\";\nexport * from './b.js';\n",
         {"./side_effect-2.js side_effect-2.js", "./b.js b.js"}},
        {"import {\n  a,\n  b,\n} from './a.js';", {"./a.js a.js"}},
        // Quotes that open no relative path, an apostrophe and an absolute path are passed over.
        {"const s = 'it' + \"'s\"; import '/assets/a-XXXXXXXX.js'; // don't", {}},
        {"const url = `./a.js`;", {}},
        {"import a from './a.js'; import b from './a.js';", {"./a.js a.js", "./a.js a.js"}},
    }};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.source);
        EXPECT_EQ(found_in(row.source), row.found);
    }
}

// One bad path fails the whole search, and the message repeats the path with the kind of quote the
// source used.
TEST(ModuleReferences, RefusesARelativePathItCannotFollow)
{
    struct Case {
        std::string_view source;
        std::string_view error;
    };
    // A string must close with the quote that opened it, on the same line. In the sixth row the
    // double quote does not end the path and the newline does, although a single quote follows on
    // the next line.
    constexpr std::array<Case, 7> cases{{
        {"import '../up.js';", "the path '../up.js' names no module beside this one (./NAME.js)"},
        {"import './sub/a.js';",
         "the path './sub/a.js' names no module beside this one (./NAME.js)"},
        {"import './a.mjs';", "the path './a.mjs' names no module beside this one (./NAME.js)"},
        {"import './.js';", "the path './.js' names no module beside this one (./NAME.js)"},
        {"import \"./a b.js\";",
         "the path \"./a b.js\" names no module beside this one (./NAME.js)"},
        {"import './a.js\";\n';", "the path './a.js\"; has no closing quote"},
        {"import './a.js", "the path './a.js has no closing quote"},
    }};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.source);
        const auto references = find_module_references(row.source);
        // Fatal, because reading the error of a result that holds a value is undefined.
        ASSERT_FALSE(references.has_value());
        EXPECT_EQ(references.error(), row.error);
    }
}

// A name is at least one ASCII letter, digit, '_' or '-', followed by exactly ".js" in lower case.
TEST(ModuleReferences, KnowsTheFileNamesAModuleMayHave)
{
    for (const std::string_view name : {"a.js", "status_board.js", "A-9_z.js"}) {
        EXPECT_TRUE(is_module_file_name(name)) << name;
    }
    // ".js" fails for its empty stem, "a.js.map" for what follows the ending, and "a.JS" because
    // case counts.
    for (const std::string_view name :
         {"", ".js", "a.mjs", "a.js.map", "a b.js", "a\".js", "../a.js", "sub/a.js", "a.JS"}) {
        EXPECT_FALSE(is_module_file_name(name)) << name;
    }
}

} // namespace
} // namespace tavrelle
