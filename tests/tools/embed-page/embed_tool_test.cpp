// The generator the build runs: it must stop the build, with a clear message, whenever the page
// does not load its module the way the stored page expects.
#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "tests/support/subprocess.hpp"
#include "tests/support/temp_home.hpp"
#include "tests/support/test_files.hpp"

namespace tavrelle {
namespace {

using testing::read_file;
using testing::run_process;
using testing::write_file;

// Runs the real generator as a child process, with its inputs, output and captured streams all in
// the test's own directory.
class EmbedToolTest : public ::testing::Test {
protected:
    // Writes the page and its entry module, then runs the tool on them. The argument order
    // matters: page, entry, output. run_process() puts its files "stdin", "stdout" and "stderr"
    // into the same directory, so inputs must not take those names.
    testing::ProcessResult embed(std::string_view html, std::string_view script)
    {
        write_file(temp.base() / "index.html", html);
        write_file(temp.base() / "main.js", script);
        return run_process(TAVRELLE_EMBED_TOOL,
                           {(temp.base() / "index.html").native(),
                            (temp.base() / "main.js").native(), output().native()},
                           "", temp.base());
    }
    // The path is the same for each run within a test, so a test that loops removes the file
    // between runs.
    std::filesystem::path output() const { return temp.base() / "page_resources.cpp"; }

    testing::TempHome temp;
};

TEST_F(EmbedToolTest, WritesBothFilesUnderTheirServedPaths)
{
    const auto result = embed(R"(<script type="module" src="./main.js"></script>)", "");
    // Stops here on failure and shows the tool's own message, since read_file() would throw if
    // there were no output.
    ASSERT_EQ(result.exit_code, 0) << result.err;
    const std::string generated = read_file(output());
    // SHA-256 of the empty module starts with the bytes that base64url-encode to 47DEQpj8.
    EXPECT_NE(generated.find(R"(PageResource{"/index.html", "text/html", file_0, 63})"),
              std::string::npos)
        << generated;
    // The page is 47 bytes long as written. Replacing "./main.js" (9 characters) with
    // "/assets/index-47DEQpj8.js" (25) makes the 63 expected above. The script is empty, hence the
    // 0 here.
    EXPECT_NE(generated.find(
                  R"(PageResource{"/assets/index-47DEQpj8.js", "text/javascript", file_1, 0})"),
              std::string::npos)
        << generated;
}

TEST_F(EmbedToolTest, StopsTheBuildWhenTheModuleAttributeIsNotThereExactlyOnce)
{
    struct Case {
        std::string_view html;
        std::string_view message;
    };
    // A page that loads another file and an empty page get the same message, as both lack the
    // attribute; the second row has it twice.
    constexpr std::array<Case, 3> cases{{
        {R"(<script type="module" src="./app.js"></script>)",
         R"(the page does not load its module with src="./main.js")"},
        {R"(<script type="module" src="./main.js"></script><script src="./main.js"></script>)",
         R"(the page names its module with src="./main.js" more than once)"},
        {"", R"(the page does not load its module with src="./main.js")"},
    }};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.html);
        // Removing an absent file is no error, so this also works in the first row. It makes the
        // last check of each row speak for that run alone.
        std::filesystem::remove(output());
        // The script is valid and imports nothing, so only the page can cause the failure.
        const auto result = embed(row.html, "export {};");
        EXPECT_EQ(result.exit_code, 1);
        // Compares the whole of standard error, so an additional line would fail the test too.
        EXPECT_EQ(result.err,
                  "tavrelle-embed-page: " + (temp.base() / "index.html").native() + ": " +
                      std::string(row.message) + "\n");
        EXPECT_FALSE(std::filesystem::exists(output()));
    }
}

TEST_F(EmbedToolTest, MissingInputsAndWrongUsageFail)
{
    const auto missing = run_process(TAVRELLE_EMBED_TOOL,
                                     {(temp.base() / "absent.html").native(),
                                      (temp.base() / "absent.js").native(), output().native()},
                                     "", temp.base());
    EXPECT_EQ(missing.exit_code, 1);
    // Both inputs are absent, but the expected message names the page alone, the first of the two.
    EXPECT_EQ(missing.err,
              "tavrelle-embed-page: cannot open " + (temp.base() / "absent.html").native() + "\n");

    // One argument is too few, as the tool needs at least a page, an entry and an output. Wrong
    // usage has its own exit code, apart from the 1 for bad inputs.
    const auto usage = run_process(TAVRELLE_EMBED_TOOL, {"only-one"}, "", temp.base());
    EXPECT_EQ(usage.exit_code, 64);
    EXPECT_EQ(usage.err,
              "usage: tavrelle-embed-page INDEX_HTML MAIN_JS [MODULE_JS...] OUTPUT_CPP\n");
}

TEST_F(EmbedToolTest, StoresEveryModuleGivenAfterTheEntryAndPointsTheImportsAtThem)
{
    // Written by hand because embed() passes a single module.
    write_file(temp.base() / "index.html", R"(<script type="module" src="./main.js"></script>)");
    write_file(temp.base() / "main.js", "import './plain.js';\n");
    write_file(temp.base() / "plain.js", "");
    const auto result =
        run_process(TAVRELLE_EMBED_TOOL,
                    {(temp.base() / "index.html").native(), (temp.base() / "main.js").native(),
                     (temp.base() / "plain.js").native(), output().native()},
                    "", temp.base());
    ASSERT_EQ(result.exit_code, 0) << result.err;
    // The entry's stored name comes from its text after the import is rewritten, so the imported
    // module's name has to be known first. The rewrite replaces "./plain.js" (10 characters) with
    // a path of 25, which takes the entry from 21 bytes to 36. The numbers file_0 to file_2 follow
    // the order of the arguments.
    const std::string generated = read_file(output());
    // The empty module's digest gives 47DEQpj8; the entry's is that of
    // "import '/assets/plain-47DEQpj8.js';\n" (Python: urlsafe_b64encode(sha256(x)[:6])).
    for (const std::string_view row :
         {R"(PageResource{"/index.html", "text/html", file_0, 63})",
          R"(PageResource{"/assets/index-pfp6eQXE.js", "text/javascript", file_1, 36})",
          R"(PageResource{"/assets/plain-47DEQpj8.js", "text/javascript", file_2, 0})"}) {
        EXPECT_NE(generated.find(row), std::string::npos) << row << " in\n" << generated;
    }
}

TEST_F(EmbedToolTest, StopsTheBuildOnModulesItCannotStore)
{
    struct Case {
        std::string_view script;
        std::string_view message;
    };
    // The first import has the accepted form, but no such module was given to the tool. The second
    // leaves the directory, so its form alone is refused.
    constexpr std::array<Case, 2> cases{{
        {"import './panel.js';\n",
         "main.js: imports ./panel.js, which is not one of the page's modules"},
        {"import '../panel.js';\n",
         "main.js: the path '../panel.js' names no module beside this one (./NAME.js)"},
    }};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.script);
        std::filesystem::remove(output());
        const auto result = embed(R"(<script type="module" src="./main.js"></script>)", row.script);
        EXPECT_EQ(result.exit_code, 1);
        // Errors in a module give just its file name, unlike errors in the page, which give the
        // full path.
        EXPECT_EQ(result.err, "tavrelle-embed-page: " + std::string(row.message) + "\n");
        EXPECT_FALSE(std::filesystem::exists(output()));
    }
}

TEST_F(EmbedToolTest, AModuleThatIsNoFileCannotBeRead)
{
    write_file(temp.base() / "index.html", R"(<script type="module" src="./main.js"></script>)");
    // On Linux a directory can be opened for reading, and only the read fails. That leads to
    // "cannot read" instead of the "cannot open" that a missing file gives.
    std::filesystem::create_directory(temp.base() / "main.js");
    const auto result = run_process(TAVRELLE_EMBED_TOOL,
                                    {(temp.base() / "index.html").native(),
                                     (temp.base() / "main.js").native(), output().native()},
                                    "", temp.base());
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err,
              "tavrelle-embed-page: cannot read " + (temp.base() / "main.js").native() +
                  ": Is a directory (os error 21)\n");
    // A failed run must leave no output behind that a build could pick up.
    EXPECT_FALSE(std::filesystem::exists(output()));
}

} // namespace
} // namespace tavrelle
