// Saves killed with SIGKILL at random moments, and saves racing each other, must leave the
// cache file holding one whole bundle at every moment, and nothing behind that a later save
// would not clear.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "bundle.hpp"
#include "commands/recipe_cache.hpp"
#include "saver.hpp"
#include "temp_home.hpp"
#include "test_files.hpp"

namespace tavrelle::crash {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::uint64_t endless = UINT64_MAX;

class CrashSafety : public ::testing::Test {
protected:
    fs::path recipes() const { return temp.workspace_root() / "_recipes"; }

    // Saves `seq` in this process and returns what a save leaves in the recipe directory.
    std::set<std::string> save_here(std::uint64_t seq)
    {
        const auto saved = save_cached_recipe(platform, make_bundle(seq));
        EXPECT_TRUE(saved.has_value()) << saved.error();
        return testing::entries(recipes());
    }

    // The number of the bundle the cache holds, read through the real load; nothing when
    // there is no cache file. A failed load or anything but a whole bundle fails the test.
    std::optional<std::uint64_t> stored_bundle()
    {
        const auto loaded = load_cached_recipe(platform);
        if (!loaded) {
            ADD_FAILURE() << "load failed: " << loaded.error();
            return std::nullopt;
        }
        if (!loaded->has_value()) {
            return std::nullopt;
        }
        const auto seq = bundle_sequence(**loaded);
        if (!seq) {
            ADD_FAILURE() << "the cache holds no whole bundle but " << (*loaded)->size()
                          << " bytes starting " << (*loaded)->substr(0, 24);
        }
        return seq;
    }

    // Starts a saver and returns once it has begun its first save, so that the random pause
    // that follows falls among saves rather than into the child's start-up.
    static std::unique_ptr<Saver> start_saver(SaverProgress& progress)
    {
        const std::uint64_t before = progress.started.load();
        auto saver = std::make_unique<Saver>(progress, endless);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (progress.started.load() == before && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        EXPECT_NE(progress.started.load(), before) << "the saver never began a save";
        return saver;
    }

    // A random pause before a kill: up to about two saves of the largest bundle.
    std::chrono::microseconds random_pause() { return std::chrono::microseconds(pause(random)); }

    testing::TempHome temp;
    const unsigned seed = std::random_device{}();
    std::mt19937 random{seed};
    std::uniform_int_distribution<int> pause{0, 20'000};
};

TEST_F(CrashSafety, SaverKilledAtRandomMomentsLeavesAWholeEarlierBundle)
{
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    constexpr int kills = 300;
    SharedProgress shared;
    SaverProgress& progress = shared.writer(0);
    const std::set<std::string> after_clean_save = save_here(0);

    // Bundles whose save was killed after it began: each may or may not have landed.
    std::set<std::uint64_t> maybe_landed;
    std::uint64_t seen = 0;
    for (int round = 0; round < kills; ++round) {
        SCOPED_TRACE(::testing::Message() << "kill " << round);
        const auto saver = start_saver(progress);
        std::this_thread::sleep_for(random_pause());
        saver->kill();
        const std::uint64_t started = progress.started.load();
        const std::uint64_t completed = progress.completed.load();
        if (started != completed) {
            maybe_landed.insert(started);
        }
        const auto stored = stored_bundle();
        ASSERT_TRUE(stored.has_value()) << "no cache file after a kill";
        ASSERT_TRUE(*stored == completed || maybe_landed.contains(*stored))
            << "holds bundle " << *stored << ", never saved or killed before it began";
        ASSERT_GE(*stored, std::max(completed, seen)) << "went back to an older bundle";
        seen = *stored;
    }
    EXPECT_EQ(progress.failed.load(), 0U);
    // Otherwise the kills mostly missed the saves and proved little.
    EXPECT_GT(maybe_landed.size(), kills / 2U);

    const std::uint64_t last = progress.started.load() + 2;
    EXPECT_EQ(save_here(last), after_clean_save) << "left behind by killed saves";
    EXPECT_EQ(stored_bundle(), last);
}

TEST_F(CrashSafety, ConcurrentSaversNeverInterleave)
{
    constexpr std::uint64_t saves_each = 60;
    SharedProgress shared;
    const std::set<std::string> after_clean_save = save_here(0);
    Saver first(shared.writer(0), saves_each);
    Saver second(shared.writer(1), saves_each);

    int whole_reads = 0;
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    for (bool first_ended = false, second_ended = false; !(first_ended && second_ended);) {
        first_ended = first.ended();
        second_ended = second.ended();
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the savers are stuck";
        if (const auto stored = stored_bundle()) {
            const SaverProgress& writer = shared.writer(*stored % 2);
            ASSERT_LE(*stored, writer.started.load()) << "a bundle nobody saved yet";
            ++whole_reads;
        }
        if (HasFailure()) {
            return;
        }
    }
    EXPECT_TRUE(first.exited_cleanly());
    EXPECT_TRUE(second.exited_cleanly());
    EXPECT_GT(whole_reads, 0);
    for (unsigned w = 0; w < SharedProgress::writers; ++w) {
        EXPECT_EQ(shared.writer(w).failed.load(), 0U) << "writer " << w;
    }
    // The save that finished last wins, and it is the last one of either writer.
    const auto final_bundle = stored_bundle();
    ASSERT_TRUE(final_bundle.has_value());
    EXPECT_TRUE(*final_bundle == shared.writer(0).completed.load() ||
                *final_bundle == shared.writer(1).completed.load())
        << "final bundle " << *final_bundle;
    EXPECT_EQ(testing::entries(recipes()), after_clean_save) << "left behind by racing saves";
}

TEST_F(CrashSafety, SaverKilledBesideAnotherNeitherTearsNorBlocksIt)
{
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    constexpr int kills = 100;
    SharedProgress shared;
    const std::set<std::string> after_clean_save = save_here(0);
    Saver steady(shared.writer(1), endless);

    for (int round = 0; round < kills; ++round) {
        SCOPED_TRACE(::testing::Message() << "kill " << round);
        const auto victim = start_saver(shared.writer(0));
        std::this_thread::sleep_for(random_pause());
        victim->kill();
        const auto stored = stored_bundle();
        ASSERT_TRUE(stored.has_value());
        ASSERT_LE(*stored, shared.writer(*stored % 2).started.load());
    }

    // A writer killed while it held the file must not keep the steady one waiting.
    const std::uint64_t steady_mark = shared.writer(1).completed.load();
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (shared.writer(1).completed.load() < steady_mark + 4 &&
           std::chrono::steady_clock::now() < deadline && !steady.ended()) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_GE(shared.writer(1).completed.load(), steady_mark + 4) << "the steady saver is stuck";
    steady.kill();
    EXPECT_EQ(shared.writer(0).failed.load() + shared.writer(1).failed.load(), 0U);

    const std::uint64_t last = shared.writer(0).started.load() + 2;
    EXPECT_EQ(save_here(last), after_clean_save) << "left behind by killed saves";
    EXPECT_EQ(stored_bundle(), last);
}

TEST(CrashBundle, RecognisesOnlyWholeBundles)
{
    const std::string whole = make_bundle(7);
    const std::string other = make_bundle(15); // the same size as bundle 7
    ASSERT_EQ(whole.size(), other.size());
    std::string flipped = whole;
    flipped[flipped.size() / 2] ^= 1;
    struct Case {
        const char* what;
        std::string text;
        std::optional<std::uint64_t> seq;
    };
    const Case cases[] = {
        {"whole", whole, 7},
        {"smallest", make_bundle(0), 0},
        {"empty", "", std::nullopt},
        {"cut short", whole.substr(0, whole.size() - 1), std::nullopt},
        {"one byte more", whole + "a", std::nullopt},
        {"head of one, tail of another",
         whole.substr(0, whole.size() / 2) + other.substr(whole.size() / 2), std::nullopt},
        {"one byte changed", flipped, std::nullopt},
        {"no number", ":abc", std::nullopt},
        {"number only", "7", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(bundle_sequence(c.text), c.seq);
    }
    EXPECT_EQ(make_bundle(0).size(), 10U);
    EXPECT_EQ(make_bundle(3).size(), 2U << 20U);
}

} // namespace
} // namespace tavrelle::crash
