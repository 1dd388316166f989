#include "app/supervision/descendant_process.hpp"
#include "app/supervision/memory_watcher.hpp"

#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tavrelle {
namespace {

constexpr std::size_t kHeldBytes = std::size_t{64} << 20;

// A child of this process, or with `grandchild` a child of such a child, named `name` and holding
// kHeldBytes, that waits until it is ended. Only async-signal-safe calls run after the fork.
class Holder {
public:
    Holder(const char* name, bool grandchild)
    {
        int ready[2];
        if (::pipe(ready) != 0) {
            return;
        }
        child_ = ::fork();
        if (child_ == 0) {
            ::close(ready[0]);
            // Nothing outlives the test that made it, whatever becomes of the test.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (grandchild && ::fork() != 0) {
                ::pause(); // the middle process, which the holder ends
                ::_exit(0);
            }
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::prctl(PR_SET_NAME, name);
            void* held = ::mmap(nullptr, kHeldBytes, PROT_READ | PROT_WRITE,
                                MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (held != MAP_FAILED) {
                std::memset(held, 1, kHeldBytes);
            }
            const char byte = 1;
            if (::write(ready[1], &byte, 1) != 1) {
                ::_exit(1);
            }
            for (;;) {
                ::pause();
            }
        }
        ::close(ready[1]);
        char byte = 0;
        if (::read(ready[0], &byte, 1) != 1) {
            ::kill(child_, SIGKILL); // it never got ready: the test finds nothing and fails
        }
        ::close(ready[0]);
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    ~Holder()
    {
        // Only a child still running is ended: one the test has reaped may have passed its number
        // on.
        if (child_ > 0 && ::waitpid(child_, nullptr, WNOHANG) == 0) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
    }
    pid_t child() const { return child_; }

private:
    pid_t child_ = -1;
};

TEST(DescendantProcess, FindsAProcessByNameAmongOursWeighsItAndEndsIt)
{
    for (const bool grandchild : {false, true}) {
        SCOPED_TRACE(grandchild ? "a grandchild" : "a child");
        const Holder holder("tavrelle-held", grandchild);
        ASSERT_GT(holder.child(), 0);
        auto all = DescendantProcess::find_all(::getpid(), "tavrelle-he");
        ASSERT_EQ(all.size(), 1U);
        const DescendantProcess* found = &all.front();
        EXPECT_EQ(found->pid() == holder.child(), !grandchild);
        EXPECT_TRUE(found->running());
        const auto resident = found->resident_kib();
        ASSERT_TRUE(resident.has_value());
        EXPECT_GE(*resident, kHeldBytes / 1024);
        EXPECT_LT(*resident, 4 * kHeldBytes / 1024);

        EXPECT_TRUE(found->end());
        if (!grandchild) {
            int status = 0;
            ASSERT_EQ(::waitpid(holder.child(), &status, 0), holder.child());
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        }
        for (int i = 0; i < 1000 && found->running(); ++i) {
            ::usleep(1000);
        }
        EXPECT_FALSE(found->running());
        EXPECT_FALSE(found->resident_kib().has_value());
    }
}

TEST(DescendantProcess, FindsEveryOneOfTheNameBelowAndNothingElse)
{
    // A name no other test gives its holders: ctest runs the tests side by side, and from further
    // up this test would see theirs too.
    const Holder first("tavrelle-below", false);
    const Holder second("tavrelle-below", true);
    const Holder other("tavrelle-other", false);
    ASSERT_GT(first.child(), 0);
    ASSERT_GT(second.child(), 0);
    ASSERT_GT(other.child(), 0);
    EXPECT_EQ(DescendantProcess::find_all(::getpid(), "tavrelle-below").size(), 2U);
    EXPECT_EQ(DescendantProcess::find_all(::getpid(), "tavrelle-nobody").size(), 0U);
    // A process is not below itself; the second holder's is below the process that started it.
    EXPECT_EQ(DescendantProcess::find_all(first.child(), "tavrelle-below").size(), 0U);
    EXPECT_EQ(DescendantProcess::find_all(second.child(), "tavrelle-below").size(), 1U);
    // From further up the holders are found all the same.
    EXPECT_EQ(DescendantProcess::find_all(::getppid(), "tavrelle-below").size(), 2U);
}

// A watcher with a limit below what the holder holds ends it on its own thread, and says so once.
TEST(MemoryWatcher, EndsAProcessOfOursPastTheLimitAndSaysSoOnce)
{
    using namespace std::chrono_literals;
    const Holder holder("tavrelle-held", false);
    ASSERT_GT(holder.child(), 0);
    MemoryWatcher watcher(
        ::getpid(), "tavrelle-held",
        {.limit_kib = kHeldBytes / 1024 / 2, .calm_interval = 10ms, .close_interval = 10ms});
    int status = 0;
    ASSERT_EQ(::waitpid(holder.child(), &status, 0), holder.child());
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_TRUE(watcher.take_ended());
    EXPECT_FALSE(watcher.take_ended());
}

} // namespace
} // namespace tavrelle
