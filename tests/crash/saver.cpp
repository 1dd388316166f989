/*
 * Runs child processes that save one bundle after another and record each step in atomics inside
 * an anonymous shared mapping. The parent reads those atomics while a child runs and after it has
 * been killed. SharedProgress therefore has to exist before a Saver is built on it and must
 * outlive that Saver.
 */
#include "saver.hpp"

#include <cerrno>
#include <csignal>
#include <new>
#include <string>
#include <system_error>

#include <sys/mman.h>

#include "bundle.hpp"
#include "commands/recipe_cache.hpp"

namespace tavrelle::crash {

namespace {

int save_loop(SaverProgress& progress, std::uint64_t saves)
{
    for (std::uint64_t i = 0; i < saves; ++i) {
        const std::uint64_t seq = progress.started.load() + 2;
        // Made before it counts as started, so that "started" spans the save alone.
        const std::string bundle = make_bundle(seq);
        // A kill during the save leaves started ahead of completed: writer 0 killed in its first
        // save shows 2 and 0. The next saver goes on from started, so it takes 4 and never reuses
        // 2.
        progress.started.store(seq);
        if (save_cached_recipe(platform, bundle)) {
            progress.completed.store(seq);
        } else {
            progress.failed.fetch_add(1);
        }
    }
    return 0;
}

} // namespace

SharedProgress::SharedProgress()
{
    void* memory = ::mmap(nullptr, sizeof(SaverProgress) * writers, PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure with MAP_FAILED, not with a null pointer.
    if (memory == MAP_FAILED) {
        throw std::system_error(errno, std::generic_category(), "mmap");
    }
    slots_ = static_cast<SaverProgress*>(memory);
    for (unsigned w = 0; w < writers; ++w) {
        new (&slots_[w]) SaverProgress{{w}, {w}, {0}};
    }
}

SharedProgress::~SharedProgress()
{
    ::munmap(slots_, sizeof(SaverProgress) * writers);
}

Saver::Saver(SaverProgress& progress, std::uint64_t saves)
    : process_(
          testing::ChildProcess::run([&progress, saves] { return save_loop(progress, saves); }))
{
}

Saver::~Saver()
{
    kill();
}

void Saver::kill()
{
    if (process_.signal(SIGKILL)) {
        (void)process_.wait();
    }
}

bool Saver::ended()
{
    const auto end = process_.poll();
    if (!end) {
        return false;
    }
    // A child ended by SIGKILL carries a signal number, so it does not count as clean.
    clean_exit_ = *end == testing::ChildEnd{.exit_code = 0, .signal = 0};
    return true;
}

} // namespace tavrelle::crash
