#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string_view>

#include "tests/support/child_process.hpp"

namespace tavrelle::crash {

// The platform every saver writes; one cache file is what the tests fight over.
inline constexpr std::string_view platform = "douyin";

// What one writer has done, kept in memory shared across fork, so it survives the writer's
// death. A writer numbers its bundles started + 2, started + 4, ...: give two writers numbers
// of different parity and no bundle is ever saved by both.
struct SaverProgress {
    std::atomic<std::uint64_t> started;   // the bundle of the save begun last
    std::atomic<std::uint64_t> completed; // the bundle of the save that succeeded last
    std::atomic<std::uint64_t> failed;    // saves that answered an error
};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free,
              "progress must work across processes without a lock");

// The progress of two writers in an anonymous shared mapping. Writer w starts at bundle w.
class SharedProgress {
public:
    static constexpr unsigned writers = 2;

    SharedProgress();
    SharedProgress(const SharedProgress&) = delete;
    SharedProgress& operator=(const SharedProgress&) = delete;
    ~SharedProgress();

    SaverProgress& writer(unsigned w) { return slots_[w]; }

private:
    SaverProgress* slots_;
};

// A child process that saves its writer's next bundles through save_cached_recipe, back to
// back, until it has made `saves` of them (it then exits with status 0) or is killed. The child
// is killed and reaped when the Saver is dropped.
class Saver {
public:
    Saver(SaverProgress& progress, std::uint64_t saves);
    Saver(const Saver&) = delete;
    Saver& operator=(const Saver&) = delete;
    ~Saver();

    // SIGKILL, then reap, so that the kill has fully landed when this returns.
    void kill();

    // Whether the child has ended by now (reaping it); `exited_cleanly` tells how.
    bool ended();
    bool exited_cleanly() const { return clean_exit_; }

private:
    testing::ChildProcess process_;
    bool clean_exit_ = false;
};

} // namespace tavrelle::crash
