#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/calls/dispatch.hpp"
#include "subprocess.hpp"
#include "temp_home.hpp"
#include "test_files.hpp"

namespace tavrelle {
namespace {

namespace fs = std::filesystem;
using testing::CoreTest;

using JsonCorpus = CoreTest;

// The corpus directory, or nothing when the build names none.
std::optional<fs::path> corpus_dir()
{
    const char* corpus = std::getenv("TAVRELLE_JSON_CORPUS");
    if (corpus == nullptr || *corpus == '\0') {
        return std::nullopt;
    }
    return fs::path(corpus);
}

// Every document of a JSON conformance corpus that parses is sent to every command: each call
// must give an answer of the kind its command can give.
TEST_F(JsonCorpus, EveryParsableDocumentIsAnsweredByEveryCommand)
{
    const std::optional<fs::path> corpus = corpus_dir();
    if (!corpus) {
        GTEST_SKIP() << "TAVRELLE_JSON_CORPUS names no corpus directory";
    }
    ASSERT_TRUE(fs::is_directory(*corpus)) << *corpus;

    struct Expect {
        std::string_view name;
        bool may_fail;
    };
    constexpr Expect commands[] = {
        {"check_system_idle", false},       {"save_cached_recipe", true},
        {"load_cached_recipe", true},       {"inspect_local_video", false},
        {"list_account_workspaces", false}, {"ensure_account_workspace", true},
    };
    int parsed = 0;
    for (const auto& entry : fs::directory_iterator(*corpus)) {
        const std::string text = testing::read_file(entry.path());
        if (!nlohmann::json::accept(text)) {
            continue;
        }
        ++parsed;
        for (const Expect& command : commands) {
            SCOPED_TRACE(::testing::Message() << entry.path().filename() << " -> " << command.name);
            const Outcome outcome = dispatch(command.name, nlohmann::json::parse(text));
            EXPECT_FALSE(std::holds_alternative<NotHandled>(outcome));
            if (!command.may_fail) {
                EXPECT_TRUE(std::holds_alternative<Success>(outcome));
            }
            if (const auto* success = std::get_if<Success>(&outcome)) {
                EXPECT_TRUE(nlohmann::json::accept(success->json)) << success->json;
            }
        }
    }
    EXPECT_GT(parsed, 0) << "no document of " << *corpus << " parsed";
}

// Every document, also those the reader refuses or cannot hold (huge exponents, broken UTF-8,
// deep nesting), goes through tavrelle-invoke on standard input: the tool answers the idle check
// (exit 0) exactly when the reader takes the text, else exits 64 with one line saying why, and is
// never ended by a signal. What each command makes of a readable document is the business of the
// test above.
TEST_F(JsonCorpus, EveryDocumentThroughTheToolEndsWithAnExitCode)
{
    const std::optional<fs::path> corpus = corpus_dir();
    if (!corpus) {
        GTEST_SKIP() << "TAVRELLE_JSON_CORPUS names no corpus directory";
    }
    ASSERT_TRUE(fs::is_directory(*corpus)) << *corpus;

    const fs::path scratch = temp.base() / "io";
    fs::create_directory(scratch);
    int refused = 0;
    for (const auto& entry : fs::directory_iterator(*corpus)) {
        const std::string file = entry.path().filename().native();
        SCOPED_TRACE(file);
        const std::string text = testing::read_file(entry.path());
        // A raw NUL is never JSON, though the reader takes it for the end of its input.
        const bool readable = text.find('\0') == std::string::npos && nlohmann::json::accept(text);
        if (file.starts_with("y_")) {
            EXPECT_TRUE(readable);
        }
        if (file.starts_with("n_")) {
            EXPECT_FALSE(readable);
        }
        const auto result =
            testing::run_process(TAVRELLE_INVOKE_PATH, {"check_system_idle", "-"}, text, scratch);
        ASSERT_NE(result.exit_code, -1) << "ended by a signal";
        if (readable) {
            EXPECT_EQ(result.exit_code, 0) << result.err;
            EXPECT_TRUE(result.out.starts_with(R"({"ok":{"idleSeconds":0,)") &&
                        std::ranges::count(result.out, '\n') == 1)
                << result.out;
            continue;
        }
        ++refused;
        EXPECT_EQ(result.exit_code, 64);
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(result.err.starts_with("tavrelle-invoke: the payload ") &&
                    std::ranges::count(result.err, '\n') == 1)
            << result.err;
    }
    EXPECT_GT(refused, 0) << "no document of " << *corpus << " was refused";
}

} // namespace
} // namespace tavrelle
