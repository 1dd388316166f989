#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/dispatch.hpp"
#include "temp_home.hpp"
#include "test_files.hpp"

namespace tavrelle {
namespace {

namespace fs = std::filesystem;
using testing::CoreTest;

using JsonCorpus = CoreTest;

// Every document of a JSON conformance corpus that parses is sent to every command: each call
// must give an answer of the kind its command can give.
TEST_F(JsonCorpus, EveryParsableDocumentIsAnsweredByEveryCommand)
{
    const char* corpus = std::getenv("TAVRELLE_JSON_CORPUS");
    if (corpus == nullptr || *corpus == '\0') {
        GTEST_SKIP() << "TAVRELLE_JSON_CORPUS names no corpus directory";
    }
    ASSERT_TRUE(fs::is_directory(corpus)) << corpus;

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
    for (const auto& entry : fs::directory_iterator(corpus)) {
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
    EXPECT_GT(parsed, 0) << "no document of " << corpus << " parsed";
}

} // namespace
} // namespace tavrelle
